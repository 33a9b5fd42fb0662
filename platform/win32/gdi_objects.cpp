// GDI fonts and bitmaps as plain records that device contexts select.
// Implements: CreateFontA (records the request; fontconfig matches it where it is used),
// SelectObject, DeleteObject. Bitmaps are made elsewhere (LoadBitmapA) as Kind::bitmap objects.
#include "platform/win32/win32_internal.h"


HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD char_set,
                  DWORD, DWORD, DWORD, DWORD, LPCSTR face_name) {
    HFONT font = new Win32GdiObject;
    font->kind = Win32GdiObject::Kind::font;
    font->height = height;
    font->weight = weight;
    font->italic = italic != 0;
    font->char_set = char_set;
    font->face_name = face_name ? face_name : "";
    ++win32.live_gdi_objects;
    return font;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object) return nullptr;
    HGDIOBJ& slot = object->kind == Win32GdiObject::Kind::font ? dc->selected_font : dc->selected_bitmap;
    HGDIOBJ previous = slot;
    slot = object;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object) return FALSE;
    delete object;
    --win32.live_gdi_objects;
    return TRUE;
}
