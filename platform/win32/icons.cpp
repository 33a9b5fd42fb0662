// Icons, cursors and the cursor display counter, from BMP files among the embedded resources.
// Implements: decode_bmp (shared with the GDI bitmap code), LoadIconA, LoadCursorA, ShowCursor.
// Approximations:
// - Icons and cursors are stored as plain BMP files (not .ico/.cur); in a cursor, magenta
//   (255, 0, 255) is transparent and the hot spot is the top-left pixel.
// - Only resources named by number are found. A missing resource gives a null handle, as on
//   Windows; a malformed one also writes one line on standard error.
// - LoadCursorA(NULL, IDC_ARROW) is the system arrow; other system cursors are not offered.
// - On Wayland SDL keeps a colour cursor's pixels in a file it makes in XDG_RUNTIME_DIR and never
//   removes; the cursor only needs the memory mapping, so the file's name is removed at once.
#include "platform/win32/win32_internal.h"
#include "platform/report.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

static std::uint32_t read_u32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
static std::uint16_t read_u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool decode_bmp(const unsigned char* bytes, std::size_t size, BmpImage* image, const char** problem) {
    *problem = nullptr;
    if (!bytes || size < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        *problem = "not a BMP file";
        return false;
    }
    const std::uint32_t pixels_at = read_u32(bytes + 10);
    const std::uint32_t header_size = read_u32(bytes + 14);
    const std::int32_t width = static_cast<std::int32_t>(read_u32(bytes + 18));
    const std::int32_t signed_height = static_cast<std::int32_t>(read_u32(bytes + 22));
    const int bits = read_u16(bytes + 28);
    const std::uint32_t compression = read_u32(bytes + 30);
    std::uint32_t colours = read_u32(bytes + 46);
    if (header_size < 40 || 14 + static_cast<std::size_t>(header_size) > size) {
        *problem = "unsupported BMP header";
        return false;
    }
    const bool top_down = signed_height < 0;
    const std::int64_t height = top_down ? -static_cast<std::int64_t>(signed_height) : signed_height;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        *problem = "BMP size out of range";
        return false;
    }
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) {
        *problem = "only uncompressed 1-, 4-, 8-, 24- and 32-bit BMP files are read";
        return false;
    }
    const unsigned char* palette = bytes + 14 + header_size;
    if (bits <= 8) {
        if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
        if (palette + 4 * static_cast<std::size_t>(colours) > bytes + size) {
            *problem = "BMP palette is cut short";
            return false;
        }
    }
    const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    if (pixels_at > size || stride * static_cast<std::size_t>(height) > size - pixels_at) {
        *problem = "BMP pixel data is cut short";
        return false;
    }
    image->width = width;
    image->height = static_cast<int>(height);
    image->rgba.assign(static_cast<std::size_t>(width) * height * 4, 255);
    for (int y = 0; y < image->height; ++y) {
        const unsigned char* row = bytes + pixels_at + stride * (top_down ? y : image->height - 1 - y);
        Uint8* out = &image->rgba[static_cast<std::size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x, out += 4) {
            const unsigned char* bgr;
            if (bits <= 8) {
                const int per_byte = 8 / bits;
                const int shift = (per_byte - 1 - x % per_byte) * bits;
                const std::uint32_t index = (row[x / per_byte] >> shift) & ((1u << bits) - 1);
                if (index >= colours) {
                    *problem = "BMP colour index outside its palette";
                    return false;
                }
                bgr = palette + 4 * index;
            } else {
                bgr = row + static_cast<std::size_t>(x) * (bits / 8);
            }
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
        }
    }
    return true;
}

bool load_bmp_resource(const char* caller, LPCSTR name, BmpImage* image) {
    if (!IS_INTRESOURCE(name)) return false;
    const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    const EmbeddedBytes resource = find_embedded_resource(id);
    if (!resource.bytes) return false;
    const char* problem = nullptr;
    if (!decode_bmp(resource.bytes, resource.size, image, &problem)) {
        report_problem(caller, "resource %d: %s", id, problem);
        return false;
    }
    return true;
}

// The resource as an RGBA surface, or null (a line on standard error if it is malformed).
static SDL_Surface* load_resource_picture(const char* caller, LPCSTR name, bool magenta_clear) {
    BmpImage image;
    if (!load_bmp_resource(caller, name, &image)) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    for (int y = 0; y < image.height; ++y) {
        Uint8* out = static_cast<Uint8*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
        std::memcpy(out, &image.rgba[static_cast<std::size_t>(y) * image.width * 4], image.width * 4);
        if (!magenta_clear) continue;
        for (int x = 0; x < image.width; ++x) {
            Uint8* p = out + 4 * x;
            if (p[0] == 255 && p[1] == 0 && p[2] == 255) p[0] = p[1] = p[2] = p[3] = 0;
        }
    }
    return surface;
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    SDL_Surface* surface = load_resource_picture("LoadIconA", name, false);
    if (!surface) return nullptr;
    HICON icon = new Win32Icon;
    icon->surface = surface;
    return icon;
}

// Removes the names of the cursor files SDL's Wayland driver has made for this process: the
// files this process has mapped under XDG_RUNTIME_DIR/sdl-shared-*. The mappings stay valid.
static void remove_own_cursor_files() {
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime || !on_wayland()) return;
    const std::string prefix = std::string(runtime) + "/sdl-shared-";
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t at = line.find(prefix);
        if (at == std::string::npos || line.find(" (deleted)", at) != std::string::npos) continue;
        unlink(line.substr(at).c_str());
    }
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (!start_video()) return nullptr;
    SDL_Cursor* cursor = nullptr;
    if (!instance && name == IDC_ARROW) {
        cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    } else if (SDL_Surface* surface = load_resource_picture("LoadCursorA", name, true)) {
        cursor = SDL_CreateColorCursor(surface, 0, 0);
        SDL_FreeSurface(surface);
        remove_own_cursor_files();
    }
    if (!cursor) return nullptr;
    HCURSOR handle = new Win32Cursor;
    handle->sdl = cursor;
    return handle;
}

void apply_cursor_visibility() {
    if (win32.video_started) SDL_ShowCursor(win32.cursor_counter >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

int ShowCursor(BOOL show) {
    win32.cursor_counter += show ? 1 : -1;
    apply_cursor_visibility();
    return win32.cursor_counter;
}
