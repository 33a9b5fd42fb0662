// The entry point: start-up in its fixed order, the message-and-frame loop, shutdown.
// Depends on the display (gfx/display_window.h), the frame composer, the frame pacer and the
// show state. Every step is a call into the code that owns the work.
#include "app/win_main.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/frame_pacer.h"
#include "app/input.h"
#include "app/render.h"
#include "app/resource_ids.h"
#include "app/setup_dialog.h"
#include "state/close_request.h"
#include "state/show_state.h"
#include "platform/report.h"
#include "audio/now_playing.h"
#include "audio/player.h"
#include "audio/music_paths.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"
#include "gfx/texture_loader.h"
#include "show/frame_composer.h"
#include "show/glow_sprite.h"
#include "show/particle_streams.h"

namespace {

// Releases, newest first, what start-up made: the stream and the sound output, the font's
// display lists, the window with its GL context (its WM_DESTROY restores the desktop mode), and
// the display mode. Nothing is then left for the libraries' exit handlers to tear down under a
// live GL context. Safe to call whatever start-up reached, and more than once.
void release_show() {
    stop_publishing_now_playing();
    player::shut_down_player();
    BASS_Free();
    if (IsWindow(show.main_window)) delete_outline_font();
    DestroyWindow(show.main_window);
    restore_desktop_mode();
}

// The one way out of a start-up that cannot go on: everything made so far released, the user
// told why in a message box, status 1.
int fail_start_up(const char* message) {
    release_show();
    // Destroying the window posted WM_QUIT; a message box that finds it waiting ends at once, as
    // every modal loop on Windows does, and the user would never read why.
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    MessageBoxA(nullptr, message, "Tamvisk", MB_OK | MB_ICONERROR);
    return 1;
}

// The way out of a start-up that was asked to close: what it made released, status 0, as the
// message loop's own end gives.
int end_start_up() {
    release_show();
    return 0;
}

}  // namespace

void run_frame() {
    // Nobody sees a minimised or hidden window: nothing is drawn, and the show's animations rest
    // until it is back, but its phases move on (the intro's end, an exit roll, which still ends
    // the show). The player goes on, so a track that ends still hands over.
    if (IsIconic(show.main_window) || !IsWindowVisible(show.main_window)) {
        step_unseen_frame();
        player::advance_at_track_end();
    } else {
        compose_frame();
        SwapBuffers(device_context);
        if (!show.intro_active) ShowCursor(TRUE);
    }
    player::sample_progress();
    player::sample_spectrum();
    publish_now_playing_state();
}

MSG run_main_loop() {
    MSG message;
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return message;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        run_frame();
        frame_pacer.wait(100.0);
    }
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    const CommandLine command = parse_command_line(__argc, __argv);
    if (!command.error.empty()) {
        // The usage ends with its own line break; the report adds one.
        report_problem("command line", "%s\n%.*s", command.error.c_str(),
                       static_cast<int>(std::strlen(usage_text)) - 1, usage_text);
        return 2;
    }
    if (command.help || command.version) {
        std::fputs(command.help ? usage_text : version_text, stdout);
        return 0;
    }
    if (command.render) return render_track(command);
    name_show_to_desktop();
    if (command.screen == ScreenChoice::ask) {
        show.setup_bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(setup_banner_bitmap_id));
        DialogBoxParamA(nullptr, MAKEINTRESOURCEA(setup_dialog_template_id), nullptr,
                        setup_dialog_proc, 0);
        if (!show.start_confirmed) return 0;
    } else {
        show.windowed = command.screen == ScreenChoice::windowed;
    }

    WNDCLASSA window_class = {};
    window_class.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    input_message_handler = handle_input_message;
    window_class.lpfnWndProc = main_window_proc;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(window_icon_id));
    window_class.hCursor = LoadCursorA(instance, MAKEINTRESOURCEA(window_cursor_id));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
    window_class.lpszClassName = window_class_name;
    RegisterClassA(&window_class);

    show.main_window = open_display_window(picture_width, picture_height, picture_bits_per_pixel,
                                           instance, window_class_name, "Tamvisk", show.windowed);
    // Without a window nothing can be drawn and no input can end the show.
    if (!show.main_window)
        return fail_start_up("The show's 800 x 600 window could not be opened, so Tamvisk cannot run.");
    ShowCursor(FALSE);
    DragAcceptFiles(show.main_window, TRUE);

    create_outline_font();
    load_embedded_textures();
    button_glow.set_texture(glow_sprite);
    particle_glow.set_texture(particle_sprite);
    const bool named = !command.paths.empty();
    if (named) read_playlist_from(command.paths);
    else read_playlist();
    // Asked to close while the music was looked for (a signal, the close box): the show ends as
    // its loop would end it, without telling of music it did not finish looking for.
    if (close_requested(true)) return end_start_up();
    // Without a track there is nothing to play and nothing for the show to follow.
    const std::string no_music = !named ? describe_empty_playlist()
                                 : playlist.paths.empty() ? describe_empty_paths(command.paths) : "";
    if (!no_music.empty()) return fail_start_up(no_music.c_str());
    build_particle_paths();
    player::start_current_track();
    if (close_requested(true)) return end_start_up();
    // Every track has been tried and none opens (each is named on standard error): the show
    // would follow nothing.
    if (show.stream == 0)
        return fail_start_up((named ? describe_unplayable_paths(command.paths) : describe_unplayable_playlist()).c_str());

    ShowWindow(show.main_window, SW_SHOW);
    UpdateWindow(show.main_window);
    SetFocus(show.main_window);
    ShowCursor(FALSE);
    // What start-up freed (pictures, scaled copies, glyph outlines) goes back to the system.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));

    const MSG quit = run_main_loop();

    release_show();
    delete gl_window;
    gl_window = nullptr;
    return static_cast<int>(quit.wParam);
}
