// The font file behind a GDI font request, matched through fontconfig.
// Implements: match_font_file and the request pattern behind it (font_request_pattern), shared
// by the outline fonts (platform/wgl) and the dialog's lettering. The face asked for where
// installed, else the closest sans face.
// Approximation: weights below FW_NORMAL take the regular member. A hairline member (DejaVu
// Sans ExtraLight) breaks up into broken strokes at the few pixels the show's lettering gets,
// and a face without thin members (Verdana) gives its regular one for them anyway.
#include "platform/win32/font_match.h"
#include "platform/win32/win32_internal.h"

#include <algorithm>

FcPattern* font_request_pattern(const std::string& face, int weight, bool italic) {
    FcPattern* pattern = FcPatternCreate();
    if (!face.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    // GDI weights are the OpenType weight classes; 0 (FW_DONTCARE) is the regular weight.
    const int open_type_weight = weight > 0 ? std::clamp(weight, FW_NORMAL, 1000) : FW_NORMAL;
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(open_type_weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

bool match_font_file(const std::string& face, int weight, bool italic, std::string* file, int* index) {
    if (!FcInit()) return false;
    FcPattern* pattern = font_request_pattern(face, weight, italic);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* path = nullptr;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
    if (found) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(match);
    return found;
}
