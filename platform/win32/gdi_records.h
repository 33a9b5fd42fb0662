// The GDI objects behind HGDIOBJ, as the platform/wgl outline fonts read them: a font request,
// or a bitmap. Platform code only; the program sees the opaque handles of win32.h.
#pragma once

#include "platform/win32/win32.h"

#include <cstdint>
#include <string>
#include <vector>

// An uncompressed 1-, 4-, 8-, 24- or 32-bit BMP file decoded to RGBA bytes, rows from the top.
struct BmpImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// A GDI object: a font as requested from CreateFontA (matched only when it is used), or a
// bitmap held as RGBA bytes.
struct Win32GdiObject {
    enum class Kind { font, bitmap } kind = Kind::font;
    // Font request
    int height = 0;          // negative: character height; positive: cell height
    int weight = 0;          // FW_THIN ... FW_BOLD
    bool italic = false;
    DWORD char_set = 0;
    std::string face_name;
    // Bitmap
    BmpImage image;
};
