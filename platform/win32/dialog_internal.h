// Shared records of the dialog files in platform/win32: the parsed dialog template, the running
// dialog with its controls, and the drawing of the controls. Platform code only.
// Depends on SDL2 and SDL2_ttf. Everything runs on the program's one thread.
#pragma once

#include "platform/win32/win32_internal.h"

#include <string>
#include <vector>

typedef struct _TTF_Font TTF_Font;

// A dialog template as its resource states it; positions and sizes in dialog units.
struct DialogItemTemplate {
    int id = 0;
    std::string window_class;  // "button": push buttons and check boxes
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0;
};
struct DialogTemplate {
    int x = 0, y = 0, width = 0, height = 0;
    DWORD style = 0;
    std::string caption;
    int font_points = 0;   // from the font statement (with DS_SETFONT)
    std::string font_face;
    int language = 0;      // a language id; kept as stated, nothing depends on it
    std::vector<DialogItemTemplate> items;  // template order, which is also the tab order
};
// Parses the text form of a template (see dialog_template.cpp). False with "line N: problem"
// in *problem when the text is not a well-formed template.
bool parse_dialog_template(const char* text, std::size_t size, DialogTemplate* out, std::string* problem);

// A control of a running dialog, drawn by the layer.
struct DialogControl {
    enum class Kind { push_button, check_box } kind = Kind::push_button;
    int id = 0;
    std::string text;   // as UTF-8
    DWORD style = 0;
    SDL_Rect rect = {};  // client pixels
    bool checked = false;  // check boxes
    bool pressed = false;  // held down by the pointer or the space bar
};

// A dialog between DialogBoxParamA and its return.
struct Win32Dialog {
    HWND window = nullptr;
    DLGPROC proc = nullptr;
    std::vector<DialogControl> controls;
    int focus = -1;               // index of the control with the keyboard focus; -1 none
    int pointer_down = -1;        // index of the control the left button went down on; -1 none
    bool space_down = false;      // the space bar is pressing the focused control
    bool shift_down = false;      // Shift, as of the key messages handled so far
    bool ended = false;           // EndDialog was called
    INT_PTR result = 0;           // what EndDialog was given
    TTF_Font* font = nullptr;     // the dialog's font, at its pixel height
    int base_x = 0, base_y = 0;   // the font's dialog base units, in pixels
    SDL_Surface* canvas = nullptr;  // the client area as painted; shown after every WM_PAINT
};

// The dialog whose window this is, or null.
Win32Dialog* dialog_of(HWND window);
// The drawing surface of a dialog window's client area, or null for other windows.
SDL_Surface* window_canvas(HWND window);

// The look (dialog_look.cpp)
extern const SDL_Color dialog_face_colour;
// The template's font through fontconfig ("face" where installed, else the closest sans face),
// at the pixel height of `points` on a 96-dpi screen; null with a line on standard error.
TTF_Font* open_dialog_font(const std::string& face, int points);
// The font's dialog base units: average width of the letters, and line height, in pixels.
void dialog_base_units(TTF_Font* font, int* base_x, int* base_y);
// Draws every control onto the canvas, the focus among them marked.
void draw_dialog_controls(const Win32Dialog& dialog);
