// The FreeType faces the outline-font calls draw from (platform/wgl/font_faces.cpp): the face
// fontconfig matches to a DC's font, and for a character that face lacks, the fallback face
// fontconfig ranks next that has it. Platform code only.
#pragma once

#include "platform/win32/gdi_records.h"

#include <ft2build.h>
#include FT_FREETYPE_H

// The face matched to the font request, opened on first use and kept for the run; null when
// nothing matches or the file cannot be opened as a scalable face. Its charmap is Unicode.
FT_Face matched_face(const Win32GdiObject& font);

// The face that draws `code_point` for the font request, with the character's glyph there in
// *glyph: the matched face where it has the character, else the first outline face of
// fontconfig's ranking for the request that has it. Null when no installed outline face has it.
FT_Face face_for_character(const Win32GdiObject& font, unsigned long code_point, FT_UInt* glyph);
