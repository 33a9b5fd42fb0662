// The faces behind the outline-font calls, kept open for the run so that a glyph built on first
// use costs its outline and not a font search: the matched face of each font request, and the
// fallback faces fontconfig ranks for it (FcFontSort, trimmed to the faces that add characters),
// searched in that order for a character the matched face lacks.
// Depends on fontconfig and FreeType. Main thread only, like every GL call it serves.
// Approximation: Windows draws such characters through its own font linking; here fontconfig's
// ranking decides, so the fallback is the system's configured choice (on Debian with
// fonts-wqy-microhei, WenQuanYi Micro Hei for Chinese, Japanese and Korean). Faces without
// outlines (colour bitmap emoji) are passed over: they cannot be extruded.
#include "platform/wgl/font_faces.h"

#include "platform/win32/font_match.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct OpenFace {
    std::string file;
    int index = 0;
    FT_Face face = nullptr;  // null when the file could not be opened: it is not tried again
};

struct FontRequest {
    std::string face_name;
    int weight = 0;
    bool italic = false;
    FT_Face matched = nullptr;     // the face fontconfig matches; null when none opens
    bool ranked_done = false;      // the fallback ranking has been asked for
    FcFontSet* ranked = nullptr;   // fontconfig's fallback ranking; null until needed or if none
};

// Everything opened, kept until the process ends.
struct FontFaces {
    FT_Library library = nullptr;
    std::vector<OpenFace> faces;
    std::vector<FontRequest> requests;
};
FontFaces font_faces;

void release_font_faces() {
    for (FontRequest& r : font_faces.requests)
        if (r.ranked) FcFontSetDestroy(r.ranked);
    font_faces.requests.clear();
    font_faces.faces.clear();
    if (font_faces.library) FT_Done_FreeType(font_faces.library);  // closes every face
    font_faces.library = nullptr;
}

FT_Face open_face(const std::string& file, int index) {
    for (const OpenFace& f : font_faces.faces)
        if (f.file == file && f.index == index) return f.face;
    if (!font_faces.library) {
        if (FT_Init_FreeType(&font_faces.library) != 0) return nullptr;
        std::atexit(release_font_faces);
    }
    FT_Face face = nullptr;
    if (FT_New_Face(font_faces.library, file.c_str(), index, &face) != 0 || !FT_IS_SCALABLE(face)) {
        if (face) FT_Done_Face(face);
        face = nullptr;
    } else {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    }
    font_faces.faces.push_back({file, index, face});
    return face;
}

FontRequest& request_for(const Win32GdiObject& font) {
    for (FontRequest& r : font_faces.requests)
        if (r.face_name == font.face_name && r.weight == font.weight && r.italic == font.italic) return r;
    FontRequest r;
    r.face_name = font.face_name;
    r.weight = font.weight;
    r.italic = font.italic;
    std::string file;
    int index = 0;
    if (match_font_file(font.face_name, font.weight, font.italic, &file, &index))
        r.matched = open_face(file, index);
    font_faces.requests.push_back(std::move(r));
    return font_faces.requests.back();
}

}  // namespace

FT_Face matched_face(const Win32GdiObject& font) { return request_for(font).matched; }

FT_Face face_for_character(const Win32GdiObject& font, unsigned long code_point, FT_UInt* glyph) {
    FontRequest& r = request_for(font);
    if (r.matched && (*glyph = FT_Get_Char_Index(r.matched, code_point)) != 0) return r.matched;
    if (!r.ranked_done) {
        r.ranked_done = true;
        FcPattern* pattern = font_request_pattern(r.face_name, r.weight, r.italic);
        FcResult result = FcResultNoMatch;
        r.ranked = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
    }
    if (!r.ranked) return nullptr;
    for (int i = 0; i < r.ranked->nfont; ++i) {
        const FcPattern* candidate = r.ranked->fonts[i];
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &characters) != FcResultMatch ||
            !FcCharSetHasChar(characters, static_cast<FcChar32>(code_point)))
            continue;
        FcBool outline = FcTrue;
        if (FcPatternGetBool(candidate, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
        FcChar8* file = nullptr;
        if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch) continue;
        int index = 0;
        if (FcPatternGetInteger(candidate, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        FT_Face face = open_face(reinterpret_cast<const char*>(file), index);
        if (face && (*glyph = FT_Get_Char_Index(face, code_point)) != 0) return face;
    }
    return nullptr;
}
