// The fontconfig request behind a GDI font request, for the platform files that match faces
// (platform/win32/font_match.cpp, the outline fonts' fallback faces in platform/wgl).
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

// A pattern asking for `face` (else the closest sans face) at the GDI `weight` and slant, outline
// faces only, with fontconfig's substitutions applied: ready for FcFontMatch or FcFontSort.
// The caller destroys it.
FcPattern* font_request_pattern(const std::string& face, int weight, bool italic);
