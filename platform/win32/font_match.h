// The fontconfig request behind a GDI font request, for the platform files that match faces
// (platform/win32/font_match.cpp, the outline fonts' fallback faces in platform/wgl).
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

// The font file fontconfig matches to a GDI font request (face, weight, italic), with the face
// index inside it; false when nothing matches.
bool match_font_file(const std::string& face, int weight, bool italic, std::string* file, int* index);

// A pattern asking for `face` (else the closest sans face) at the GDI `weight` and slant, outline
// faces only, with fontconfig's substitutions applied: ready for FcFontMatch or FcFontSort.
// The caller destroys it.
FcPattern* font_request_pattern(const std::string& face, int weight, bool italic);
