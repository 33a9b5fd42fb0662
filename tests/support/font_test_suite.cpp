/*
 * Holds one GL context and one built font across a suite, and measures glyph advances by a
 * separate route. Set-up creates the context, then the global device context, then the font;
 * teardown goes backwards. font_advance needs none of these: it lets Fontconfig find the face file
 * and reads the glyph with FreeType.
 */
#include "tests/support/font_test_suite.h"

#include "gfx/display_window.h"
#include "gfx/outline_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

GlTestContext* FontTestSuite::context = nullptr;

void FontTestSuite::SetUpTestSuite() {
    context = new GlTestContext;
    if (!context->ok()) return;
    device_context = GetDC(nullptr);
    create_outline_font();
}

void FontTestSuite::TearDownTestSuite() {
    // The font goes while the context it was built in still exists, and only if set-up got as far
    // as building it.
    if (context->ok()) delete_outline_font();
    delete context;
    context = nullptr;
}

double font_advance(const char* family, char32_t code_point) {
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    double advance = -1;
    FcChar8* found_family = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    // Fontconfig answers with the nearest face even when the family is not installed, so the name
    // has to be compared; a different name leaves the result at -1.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &found_family) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(found_family), family) == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&library) == 0 &&
            FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) == 0) {
            FT_Select_Charmap(face, FT_ENCODING_UNICODE);
            const FT_UInt glyph = code_point != 0 ? FT_Get_Char_Index(face, code_point) : 0;
            // The face is open from here on, so a missing character reports 0 instead of -1.
            advance = 0;
            // Unscaled advances are in font units: 1024 in a face of 2048 units per em is 0.5.
            if ((glyph != 0 || code_point == 0) && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0)
                advance = static_cast<double>(face->glyph->advance.x) / face->units_per_EM;
            FT_Done_Face(face);
        }
        if (library) FT_Done_FreeType(library);
    }
    // The file and family strings belong to the match, so it is released only after their last
    // use.
    if (match) FcPatternDestroy(match);
    return advance;
}
