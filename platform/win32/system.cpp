// System services and the start of the window system, over SDL2.
// Implements: the backend record `win32`, start_video (SDL video, SIGINT/SIGTERM/SIGHUP with an
// inherited ignored SIGHUP left ignored, exit handler), GetTickCount, MessageBoxA,
// GetCurrentProcess, SetProcessWorkingSetSize, SetThreadExecutionState (held display: SDL's
// screensaver inhibition, which asks the desktop's screensaver service on the session bus,
// naming the activity, and suspends X's own screensaver).
// A message box is shown by a child process in a process group of its own, which a close signal
// to the program, or the program's end, takes down with the box.
// Approximations: without SDL_VIDEODRIVER only the desktops that DISPLAY and WAYLAND_DISPLAY
// name are tried, never SDL's off-screen fallback. A signal does not end the process at once; it
// becomes WM_CLOSE to every window (see messages.cpp), so the program ends its normal way. At every exit, however it comes,
// full-screen windows leave full screen so the desktop mode returns.
#include "platform/win32/win32_internal.h"
#include "platform/report.h"

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

// Never destroyed: windows, classes, icons and cursors live as long as the process, as their
// handles do on Windows, and exit handlers (the display mode's restoration) still read the record
// after static objects are gone. Destroying it would only drop the last pointers to them.
Win32Backend& win32 = *new Win32Backend;
Win32Module executable_module;

static void note_signal(int signal_number) { win32.pending_signal = signal_number; }

// In a message box's own process: ends it with everything it started (SDL's helper included).
static void end_message_box_group(int) { kill(0, SIGKILL); }

void catch_close_signals() {
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The terminal that started the program went away: a request to close, like the others;
    // unless whoever started it (nohup) asked for it to outlive the terminal by ignoring SIGHUP.
    struct sigaction inherited = {};
    sigaction(SIGHUP, nullptr, &inherited);
    if (inherited.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
}

static void leave_video_at_exit() {
    restore_all_display_modes();
    SDL_Quit();
}

bool start_video() {
    static bool failed = false;
    if (win32.video_started) return true;
    if (failed) return false;
    // The layer turns signals into WM_CLOSE itself, and a full-screen window stays up when
    // another window takes the focus, as a window in a switched display mode does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The screensaver is held off only when the program asks (SetThreadExecutionState), not by
    // SDL for as long as a window is open.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Unless told which video driver to use, SDL falls back to drawing off screen when no desktop
    // is reachable, where no window would ever be seen and nothing could end the program. So
    // only the desktops that are named are tried, and without one there is no display.
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (!chosen || !*chosen) {
        std::string desktops;
        if (const char* x = SDL_getenv("DISPLAY"); x && *x) desktops = "x11";
        if (const char* w = SDL_getenv("WAYLAND_DISPLAY"); w && *w) desktops += desktops.empty() ? "wayland" : ",wayland";
        if (desktops.empty()) {
            report_problem("display", "no display can be reached: neither DISPLAY (X server) nor "
                                 "WAYLAND_DISPLAY (Wayland compositor) is set");
            failed = true;
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, desktops.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        report_problem("display", "no display can be reached: %s", SDL_GetError());
        failed = true;
        return false;
    }
    win32.video_started = true;
    catch_close_signals();
    std::atexit(leave_video_at_exit);
    apply_cursor_visibility();
    return true;
}

bool on_wayland() {
    const char* driver = win32.video_started ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver && SDL_strcmp(driver, "wayland") == 0;
}

DWORD GetTickCount() {
    const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count());
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (!caption) caption = "Error";
    if (!text) text = "";
    // Its sentences name files from outside; they are quoted there, and here kept to one line.
    report_problem("message box", "%s", printable(text, 4096).c_str());
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
    if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
    SDL_Window* parent = IsWindow(owner) ? owner->sdl : nullptr;
    // Shown from a process of its own, in a process group of its own, so that a signal ends it:
    // SDL's box waits for its own helper process without end, and that helper, inheriting the
    // handler that only notes signals, outlived us. A close signal now ends the group (the box
    // goes, and MessageBoxA returns as if answered), and so does our own death, however it comes.
    const pid_t owner_process = getpid();
    const pid_t box = fork();
    if (box < 0) {
        SDL_ShowSimpleMessageBox(flags, caption, text, parent);
        return IDOK;
    }
    if (box == 0) {
        setpgid(0, 0);
        struct sigaction end = {};
        end.sa_handler = end_message_box_group;
        sigemptyset(&end.sa_mask);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &end, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != owner_process) end_message_box_group(0);
        SDL_ShowSimpleMessageBox(flags, caption, text, parent);
        _exit(0);
    }
    // Looked after every 20 ms rather than waited for, so that no signal slips in between.
    int status = 0;
    while (waitpid(box, &status, WNOHANG) == 0) {
        if (win32.pending_signal) kill(box, SIGTERM);
        usleep(20000);
    }
    return IDOK;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

// Trimming the working set is, here, giving the C library's free memory back: the whole free top
// of the heap and every free page inside it.
BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum) {
    if (process != GetCurrentProcess() || minimum != static_cast<SIZE_T>(-1) ||
        maximum != static_cast<SIZE_T>(-1))
        return FALSE;
    malloc_trim(0);
    return TRUE;
}

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
    static EXECUTION_STATE held = ES_CONTINUOUS;
    const EXECUTION_STATE before = held;
    // Without ES_CONTINUOUS Windows only resets its idle timers once; there is nothing to hold.
    if (!(flags & ES_CONTINUOUS)) return before;
    const bool hold = (flags & ES_DISPLAY_REQUIRED) != 0;
    const bool holding = (held & ES_DISPLAY_REQUIRED) != 0;
    if (hold != holding && win32.video_started) {
        if (hold)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
    held = flags;
    return before;
}
