// Keyboard, mouse and desktop commands: the key table by virtual-key code, the application
// commands (media keys, the desktop's media controls) by command, the pointer position, the
// wheel, the left click that goes on to the control panel, files dropped on the window and a file
// handed over to be played. Depends on the show state, the player, the music finder and the
// control panel. Keys and commands other than Esc, Up, Down, Quit and the volume wait for the
// intro to end, and so do drops and files handed over, which the exit roll refuses too; clicks
// never reach the panel during the intro or the exit roll.
#include "app/input.h"

#include <cstdint>
#include <string>
#include <vector>

#include "state/show_state.h"
#include "audio/music_paths.h"
#include "audio/player.h"
#include "show/control_panel.h"
#include "platform/desktop/desktop.h"
#include "platform/report.h"

namespace {

const double panel_nudge = 0.001;

// The program ends at once during the intro or a running exit roll, and otherwise the exit roll
// starts. DestroyWindow has posted the quit message by the time the exit flag is set, so setting
// it then changes nothing.
void leave(HWND window) {
    if (show.exit_requested || show.intro_active) DestroyWindow(window);
    if (!show.intro_active) show.exit_requested = true;
}

// Esc: help first, then leave.
void escape(HWND window) {
    if (show.help_visible && !show.intro_active) {
        show.help_visible = false;
        return;
    }
    leave(window);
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
void pause_or_resume(HWND window) { player::playing() ? pause_output(window) : resume_output(window); }
void volume_up(HWND) { player::change_volume(+1); }
void volume_down(HWND) { player::change_volume(-1); }

// A key or an application command and what it does. Letters are matched by virtual-key code,
// so Shift and Caps Lock make no difference.
struct Command {
    unsigned code;      // the virtual-key code, or the APPCOMMAND_ value
    bool during_intro;  // false: ignored while the intro runs
    void (*run)(HWND window);
};

const Command key_table[] = {
    {VK_ESCAPE, true, escape},      {VK_SPACE, false, hide_help},    {VK_UP, true, raise_panel},
    {VK_DOWN, true, lower_panel},   {'B', false, next_track},        {'C', false, pause_output},
    {'V', false, stop_output},      {'X', false, resume_output},     {'Z', false, previous_track},
    {VK_F1, false, show_help},      {VK_OEM_PLUS, true, volume_up},  {VK_ADD, true, volume_up},
    {VK_OEM_MINUS, true, volume_down}, {VK_SUBTRACT, true, volume_down},
};

// The media keys and the desktop's media controls act as the keys do.
const Command app_command_table[] = {
    {APPCOMMAND_MEDIA_PLAY, false, resume_output},
    {APPCOMMAND_MEDIA_PAUSE, false, pause_output},
    {APPCOMMAND_MEDIA_PLAY_PAUSE, false, pause_or_resume},
    {APPCOMMAND_MEDIA_STOP, false, stop_output},
    {APPCOMMAND_MEDIA_NEXTTRACK, false, next_track},
    {APPCOMMAND_MEDIA_PREVIOUSTRACK, false, previous_track},
    {APPCOMMAND_VOLUME_UP, true, volume_up},
    {APPCOMMAND_VOLUME_DOWN, true, volume_down},
    {APPCOMMAND_CLOSE, true, leave},
};

template <std::size_t count>
void run_command(const Command (&table)[count], HWND window, unsigned code) {
    for (const Command& command : table) {
        if (command.code != code) continue;
        if (show.intro_active && !command.during_intro) return;
        command.run(window);
        return;
    }
}

// Whole notches of the wheel, each a volume step; what is left of a fine turn waits for more.
void turn_wheel(int delta) {
    static int pending = 0;
    pending += delta;
    const int steps = pending / WHEEL_DELTA;
    pending -= steps * WHEEL_DELTA;
    if (steps != 0) player::change_volume(steps);
}

// A file handed over to be played (the desktop's OpenUri): its path, NUL included, taken as a
// file named on the command line would be. OPEN_FILE_PLAYS when it plays, else why not. As with
// a drop, new music waits for the intro to end, as the track keys do, and once the exit roll
// runs the show is ending.
LRESULT open_file(const COPYDATASTRUCT* data) {
    if (!data || data->dwData != OPEN_FILE_COPYDATA || data->cbData == 0 || !data->lpData) return OPEN_FILE_NOT_TAKEN;
    const char* path = static_cast<const char*>(data->lpData);
    if (path[data->cbData - 1] != '\0') return OPEN_FILE_NOT_TAKEN;
    if (show.intro_active) return OPEN_FILE_INTRO_RUNNING;
    if (show.exit_requested) return OPEN_FILE_SHOW_ENDING;
    switch (replace_playlist({path})) {
    case Replacement::replaced: return OPEN_FILE_PLAYS;
    case Replacement::nothing_found: return OPEN_FILE_NOTHING_PLAYABLE;
    case Replacement::none_opens: return OPEN_FILE_NONE_OPENS;
    }
    return OPEN_FILE_NOT_TAKEN;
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
    // New music waits for the intro to end, as the track keys do; once the exit roll runs the
    // show is ending.
    const char* why_not = show.intro_active    ? "the intro is running; try again once the show has begun"
                          : show.exit_requested ? "the show is ending"
                                                : nullptr;
    if (why_not) {
        report_problem("drop", "%u dropped %s not taken: %s", count, count == 1 ? "name" : "names", why_not);
        return;
    }
    replace_playlist(names);
}

}  // namespace

LRESULT handle_input_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto bits = static_cast<std::uint32_t>(lparam);
    switch (message) {
    case WM_KEYDOWN: run_command(key_table, window, unsigned(wparam)); break;
    case WM_APPCOMMAND:
        run_command(app_command_table, window, unsigned(GET_APPCOMMAND_LPARAM(lparam)));
        return TRUE;
    case WM_MOUSEWHEEL: turn_wheel(GET_WHEEL_DELTA_WPARAM(wparam)); break;
    case WM_COPYDATA: return open_file(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
    case DESKTOP_VOLUME_MESSAGE: player::set_volume(double(wparam) / DESKTOP_VOLUME_FULL); break;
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
