// How dialogs look: their font and the push buttons and check boxes the layer draws itself,
// in a plain grey desktop look with bevelled edges and a dotted keyboard-focus frame.
// Implements: open_dialog_font (fontconfig + SDL2_ttf), dialog_base_units, draw_dialog_controls.
// Approximations:
// - Points become pixels at 96 dots per inch. Where the face asked for is not installed,
//   fontconfig's closest match stands in (on Debian, DejaVu Sans), and its own base units size
//   the dialog, so the dialog is wider than with the original face but keeps its layout.
// - Text is drawn anti-aliased; there is no XOR drawing, the focus frame is dotted in black.
#include "platform/win32/dialog_internal.h"
#include "platform/report.h"

#include <SDL_ttf.h>

#include <cstdio>

const SDL_Color dialog_face_colour = {212, 208, 200, 255};
static const SDL_Color white = {255, 255, 255, 255};
static const SDL_Color light = {232, 230, 226, 255};
static const SDL_Color shadow = {128, 128, 128, 255};
static const SDL_Color dark_shadow = {64, 64, 64, 255};
static const SDL_Color black = {0, 0, 0, 255};

TTF_Font* open_dialog_font(const std::string& face, int points) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        report_problem("dialog font", "%s", TTF_GetError());
        return nullptr;
    }
    std::string file;
    int index = 0;
    if (!match_font_file(face, FW_NORMAL, false, &file, &index)) {
        report_problem("dialog font", "fontconfig offers no face for \"%s\"", face.c_str());
        return nullptr;
    }
    const int pixels = (points * 96 + 36) / 72;
    TTF_Font* font = TTF_OpenFontIndex(file.c_str(), pixels, index);
    if (!font) report_problem("dialog font", "%s: %s", file.c_str(), TTF_GetError());
    return font;
}

void dialog_base_units(TTF_Font* font, int* base_x, int* base_y) {
    int width = 0, height = 0;
    TTF_SizeUTF8(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height);
    *base_x = (width / 26 + 1) / 2;  // the average letter width, rounded
    *base_y = TTF_FontHeight(font);
}

static void fill(SDL_Surface* s, int x, int y, int w, int h, SDL_Color c) {
    SDL_Rect r = {x, y, w, h};
    SDL_FillRect(s, &r, SDL_MapRGB(s->format, c.r, c.g, c.b));
}

// A one-pixel frame: `top_left` along the top and left edges, `bottom_right` along the others.
static void frame(SDL_Surface* s, const SDL_Rect& r, SDL_Color top_left, SDL_Color bottom_right) {
    fill(s, r.x, r.y, r.w - 1, 1, top_left);
    fill(s, r.x, r.y, 1, r.h - 1, top_left);
    fill(s, r.x, r.y + r.h - 1, r.w, 1, bottom_right);
    fill(s, r.x + r.w - 1, r.y, 1, r.h, bottom_right);
}

static SDL_Rect inset(const SDL_Rect& r, int by) { return {r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by}; }

// The keyboard-focus mark: a dotted frame, every other pixel.
static void focus_frame(SDL_Surface* s, const SDL_Rect& r) {
    for (int x = r.x; x < r.x + r.w; x += 2) {
        fill(s, x, r.y, 1, 1, black);
        fill(s, x, r.y + r.h - 1, 1, 1, black);
    }
    for (int y = r.y; y < r.y + r.h; y += 2) {
        fill(s, r.x, y, 1, 1, black);
        fill(s, r.x + r.w - 1, y, 1, 1, black);
    }
}

// Draws `text` with its top-left corner at (x, y), clipped to `clip`; returns its size.
static SDL_Rect draw_text(SDL_Surface* s, TTF_Font* font, const std::string& text, int x, int y, const SDL_Rect& clip) {
    SDL_Rect size = {x, y, 0, 0};
    if (text.empty()) return size;
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, text.c_str(), black);
    if (!glyphs) return size;
    size.w = glyphs->w;
    size.h = glyphs->h;
    SDL_SetClipRect(s, &clip);
    SDL_Rect at = {x, y, glyphs->w, glyphs->h};
    SDL_BlitSurface(glyphs, nullptr, s, &at);
    SDL_SetClipRect(s, nullptr);
    SDL_FreeSurface(glyphs);
    return size;
}

static void text_size(TTF_Font* font, const std::string& text, int* w, int* h) {
    *w = 0;
    *h = TTF_FontHeight(font);
    if (!text.empty()) TTF_SizeUTF8(font, text.c_str(), w, h);
}

static void draw_push_button(SDL_Surface* s, TTF_Font* font, const DialogControl& c, bool focused) {
    SDL_Rect r = c.rect;
    const bool is_default = (c.style & 0xF) == BS_DEFPUSHBUTTON;
    fill(s, r.x, r.y, r.w, r.h, dialog_face_colour);
    if (is_default) {
        frame(s, r, black, black);
        r = inset(r, 1);
    }
    if (c.pressed) {
        frame(s, r, shadow, shadow);
    } else {
        frame(s, r, white, dark_shadow);
        frame(s, inset(r, 1), light, shadow);
    }
    int w = 0, h = 0;
    text_size(font, c.text, &w, &h);
    const int shift = c.pressed ? 1 : 0;
    draw_text(s, font, c.text, r.x + (r.w - w) / 2 + shift, r.y + (r.h - h) / 2 + shift, inset(r, 2));
    if (focused) focus_frame(s, inset(r, 2));
}

static void draw_check_box(SDL_Surface* s, TTF_Font* font, const DialogControl& c, bool focused) {
    const SDL_Rect& r = c.rect;
    fill(s, r.x, r.y, r.w, r.h, dialog_face_colour);
    const int box = 13;
    const SDL_Rect b = {r.x, r.y + (r.h - box) / 2, box, box};
    frame(s, b, shadow, white);
    frame(s, inset(b, 1), dark_shadow, light);
    const SDL_Rect inside = inset(b, 2);
    fill(s, inside.x, inside.y, inside.w, inside.h, c.pressed ? dialog_face_colour : white);
    if (c.checked) {
        // The tick: seven columns three pixels tall, down to the fourth column and up again.
        for (int i = 0; i < 7; ++i) {
            const int top = i <= 2 ? 2 + i : 4 - (i - 2);
            fill(s, inside.x + 1 + i, inside.y + top, 1, 3, black);
        }
    }
    int w = 0, h = 0;
    text_size(font, c.text, &w, &h);
    const int text_x = b.x + box + 4;
    const int text_y = r.y + (r.h - h) / 2;
    draw_text(s, font, c.text, text_x, text_y, r);
    if (focused) {
        SDL_Rect mark = {text_x - 2, text_y - 1, w + 4, h + 2};
        SDL_IntersectRect(&mark, &r, &mark);
        focus_frame(s, mark);
    }
}

void draw_dialog_controls(const Win32Dialog& dialog) {
    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const DialogControl& c = dialog.controls[i];
        const bool focused = static_cast<int>(i) == dialog.focus;
        if (c.kind == DialogControl::Kind::check_box)
            draw_check_box(dialog.canvas, dialog.font, c, focused);
        else
            draw_push_button(dialog.canvas, dialog.font, c, focused);
    }
}
