// The entry point: start-up in its fixed order, the message-and-frame loop, shutdown.
// Depends on the display (gfx/display_window.h), the frame composer, the frame pacer and the
// show state. Every step is a call into the code that owns the work.
#include "app/win_main.h"

#include "app/frame_pacer.h"
#include "app/show_state.h"
#include "gfx/display_window.h"
#include "show/frame_composer.h"

MSG run_main_loop() {
    MSG message;
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return message;
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        compose_frame();
        SwapBuffers(device_context);
        if (!show.intro_active) ShowCursor(TRUE);
        // sample_progress (player)
        // sample_spectrum (player)
        frame_pacer.wait(100.0);
    }
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int) {
    // setup_bitmap = LoadBitmapA(instance, 103) (setup dialog)
    // Setup dialog: DialogBoxParamA(nullptr, 101, nullptr, setup_dialog_proc, 0), modal
    // If the setup dialog was cancelled (start_confirmed false): return 0

    WNDCLASSA window_class = {};
    window_class.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    window_class.lpfnWndProc = main_window_proc;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(105));
    window_class.hCursor = LoadCursorA(instance, MAKEINTRESOURCEA(104));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
    window_class.lpszClassName = "klasa_okna";
    RegisterClassA(&window_class);

    show.main_window =
        open_display_window(800, 600, 32, instance, "klasa_okna", "Tamvisk", show.windowed);
    if (!show.main_window) {
        // Without a window nothing can be drawn and no input can end the show: say so and stop.
        restore_desktop_mode();
        MessageBoxA(nullptr, "The show's 800 x 600 window could not be opened, so Tamvisk cannot run.",
                    "Tamvisk", MB_OK | MB_ICONERROR);
        return 1;
    }
    ShowCursor(FALSE);

    // create_outline_font (outline-font text)
    // load_embedded_textures (image assets and textures)
    // button_glow / particle_glow: GlowSprite::set_texture with glow_sprite / particle_sprite
    // read_playlist (playlist file)
    // build_particle_paths (particle streams)
    // start_current_track (player)

    ShowWindow(show.main_window, SW_SHOW);
    UpdateWindow(show.main_window);
    SetFocus(show.main_window);
    ShowCursor(FALSE);

    const MSG quit = run_main_loop();

    // shut_down_player (player)
    delete gl_window;
    gl_window = nullptr;
    // delete_outline_font (outline-font text)
    return static_cast<int>(quit.wParam);
}
