// Painting with GDI device contexts: paint DCs, memory DCs, bitmap copies, bitmaps from the
// embedded resources.
// Implements: BeginPaint, EndPaint, CreateCompatibleDC, DeleteDC, BitBlt, LoadBitmapA.
// Approximations:
// - Only dialog windows have pixels GDI can reach (their canvas, dialog.cpp). BeginPaint erases
//   a dialog's whole client area with the dialog's face colour; on other windows (drawn with
//   OpenGL) it only hands out the window's own DC, and BitBlt into that DC does nothing.
// - A memory DC starts with no bitmap selected (SelectObject returns null), not a 1 x 1 one.
// - BitBlt copies SRCCOPY only, from a memory DC's bitmap into a dialog's client area or into
//   another memory DC's bitmap, clipped to both.
// - Bitmap resources are plain BMP files; a missing one gives a null handle, as on Windows, and a
//   malformed one also writes one line on standard error.
#include "platform/win32/dialog_internal.h"

#include <algorithm>
#include <cstdio>



HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!IsWindow(window) || !paint) return nullptr;
    *paint = {};
    int width = 0, height = 0;
    client_size(window, &width, &height);
    paint->hdc = &window->own_dc;
    paint->rcPaint = {0, 0, width, height};
    if (SDL_Surface* canvas = window_canvas(window)) {
        const SDL_Color c = dialog_face_colour;
        SDL_FillRect(canvas, nullptr, SDL_MapRGB(canvas->format, c.r, c.g, c.b));
        paint->fErase = FALSE;  // erased here, as the dialog's background brush would
    }
    if (std::find(win32.painting.begin(), win32.painting.end(), window) == win32.painting.end()) {
        win32.painting.push_back(window);
        ++win32.live_device_contexts;
    }
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) {
    auto it = std::find(win32.painting.begin(), win32.painting.end(), window);
    if (it == win32.painting.end()) return FALSE;
    win32.painting.erase(it);
    --win32.live_device_contexts;
    if (IsWindow(window)) window->needs_paint = false;
    return TRUE;
}

HDC CreateCompatibleDC(HDC) {
    HDC dc = new Win32DeviceContext;
    win32.memory_dcs.push_back(dc);
    ++win32.live_device_contexts;
    return dc;
}

BOOL DeleteDC(HDC dc) {
    auto it = std::find(win32.memory_dcs.begin(), win32.memory_dcs.end(), dc);
    if (it == win32.memory_dcs.end()) return FALSE;  // a window's or the screen's DC is never deleted
    win32.memory_dcs.erase(it);
    delete dc;
    --win32.live_device_contexts;
    return TRUE;
}

static bool is_memory_dc(HDC dc) { return std::find(win32.memory_dcs.begin(), win32.memory_dcs.end(), dc) != win32.memory_dcs.end(); }

// Clips a copy of width x height from (sx, sy) in a source of sw x sh to (x, y) in a
// destination of dw x dh; false when nothing is left.
static bool clip_copy(int* x, int* y, int* width, int* height, int* sx, int* sy, int sw, int sh, int dw, int dh) {
    auto clip_axis = [](int* d, int* s, int* n, int source_size, int dest_size) {
        if (*s < 0) { *d -= *s; *n += *s; *s = 0; }
        if (*d < 0) { *s -= *d; *n += *d; *d = 0; }
        *n = std::min({*n, source_size - *s, dest_size - *d});
        return *n > 0;
    };
    return clip_axis(x, sx, width, sw, dw) && clip_axis(y, sy, height, sh, dh);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop) {
    if (!dest || !source || rop != SRCCOPY || !is_memory_dc(source) || !source->selected_bitmap) return FALSE;
    const BmpImage& from = source->selected_bitmap->image;
    if (SDL_Surface* canvas = dest->window ? window_canvas(dest->window) : nullptr) {
        if (!clip_copy(&x, &y, &width, &height, &source_x, &source_y, from.width, from.height, canvas->w, canvas->h))
            return TRUE;
        SDL_LockSurface(canvas);
        for (int row = 0; row < height; ++row) {
            const Uint8* in = &from.rgba[(static_cast<std::size_t>(source_y + row) * from.width + source_x) * 4];
            Uint32* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(canvas->pixels) +
                                                    static_cast<std::size_t>(y + row) * canvas->pitch) + x;
            for (int col = 0; col < width; ++col, in += 4) out[col] = SDL_MapRGB(canvas->format, in[0], in[1], in[2]);
        }
        SDL_UnlockSurface(canvas);
        return TRUE;
    }
    if (is_memory_dc(dest) && dest->selected_bitmap) {
        BmpImage& to = dest->selected_bitmap->image;
        if (!clip_copy(&x, &y, &width, &height, &source_x, &source_y, from.width, from.height, to.width, to.height))
            return TRUE;
        for (int row = 0; row < height; ++row)
            std::copy_n(&from.rgba[(static_cast<std::size_t>(source_y + row) * from.width + source_x) * 4], width * 4,
                        &to.rgba[(static_cast<std::size_t>(y + row) * to.width + x) * 4]);
        return TRUE;
    }
    return FALSE;
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
    BmpImage image;
    if (!load_bmp_resource("LoadBitmapA", name, &image)) return nullptr;
    HBITMAP bitmap = new Win32GdiObject;
    bitmap->kind = Win32GdiObject::Kind::bitmap;
    bitmap->image = std::move(image);
    ++win32.live_gdi_objects;
    return bitmap;
}
