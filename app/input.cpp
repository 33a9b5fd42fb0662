// Keyboard and mouse commands: the key table by virtual-key code, the pointer position, the
// left click that goes on to the control panel, and files dropped on the window. Depends on the
// show state, the player, the music finder and the control panel. Keys other than Esc, Up and Down wait for the intro to end; clicks never reach
// the panel during the intro or the exit roll.
#include "app/input.h"

#include <cstdint>
#include <string>
#include <vector>

#include "state/show_state.h"
#include "audio/music_paths.h"
#include "audio/player.h"
#include "show/control_panel.h"

namespace {

const double panel_nudge = 0.001;

// Esc: help first, then the program ends at once during the intro or a running exit roll, and
// otherwise the exit roll starts. DestroyWindow has posted the quit message by the time the
// exit flag is set, so setting it then changes nothing.
void escape(HWND window) {
    if (show.help_visible && !show.intro_active) {
        show.help_visible = false;
        return;
    }
    if (show.exit_requested || show.intro_active) DestroyWindow(window);
    if (!show.intro_active) show.exit_requested = true;
}

void hide_help(HWND) {
    if (show.help_visible) show.help_visible = false;
}

void raise_panel(HWND) { step_float(show.panel_offset, panel_nudge); }
void lower_panel(HWND) { step_float(show.panel_offset, -panel_nudge); }
void next_track(HWND) { player::play_next(); }
void pause_output(HWND) { player::pause(); }
void stop_output(HWND) { player::stop(); }
void resume_output(HWND) { player::resume(); }
void previous_track(HWND) { player::play_previous(); }
void show_help(HWND) { show.help_visible = true; }

// Letters are matched by virtual-key code, so Shift and Caps Lock make no difference.
struct KeyCommand {
    WPARAM key;
    bool during_intro;  // false: ignored while the intro runs
    void (*run)(HWND window);
};

const KeyCommand key_table[] = {
    {VK_ESCAPE, true, escape},     {VK_SPACE, false, hide_help},   {VK_UP, true, raise_panel},
    {VK_DOWN, true, lower_panel},  {'B', false, next_track},       {'C', false, pause_output},
    {'V', false, stop_output},     {'X', false, resume_output},    {'Z', false, previous_track},
    {VK_F1, false, show_help},
};

void key_down(HWND window, WPARAM key) {
    for (const KeyCommand& command : key_table) {
        if (command.key != key) continue;
        if (show.intro_active && !command.during_intro) return;
        command.run(window);
        return;
    }
}

// Both mouse buttons close help, but only once the intro is over.
void hide_help_after_intro() {
    if (show.help_visible && !show.intro_active) show.help_visible = false;
}

// Dropped files and folders play in place of the playlist, by the command line's rules.
void take_dropped_files(HDROP drop) {
    std::vector<std::string> names;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
        DragQueryFileA(drop, i, name.data(), UINT(name.size() + 1));
        names.push_back(name);
    }
    DragFinish(drop);
    // Once the exit roll runs, the show is ending: a drop then changes nothing.
    if (!show.exit_requested) replace_playlist(names);
}

}  // namespace

LRESULT handle_input_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto bits = static_cast<std::uint32_t>(lparam);
    switch (message) {
    case WM_KEYDOWN: key_down(window, wparam); break;
    case WM_MOUSEMOVE:
        show.panel_hidden = false;
        show.mouse_x = static_cast<int>(bits & 0xFFFF);
        show.mouse_y = static_cast<int>(bits >> 16 & 0xFFFF);
        break;
    case WM_LBUTTONDOWN:
        hide_help_after_intro();
        // The last pointer move says where the click is, not the click's own coordinates.
        if (!show.intro_active && !show.exit_requested) panel_click(show.mouse_x, show.mouse_y);
        break;
    case WM_RBUTTONDOWN: hide_help_after_intro(); break;
    case WM_DROPFILES: take_dropped_files(reinterpret_cast<HDROP>(wparam)); break;
    default: break;
    }
    return 0;
}
