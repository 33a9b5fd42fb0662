// The floor of the real-program benchmark (bench/real_show.sh): a program of its own, started
// like the show (SDL video, an 800 x 600 window through the program's open_display_window with its
// GL context, the embedded pictures as textures) whose every frame is one bare full-screen
// textured layer (the background picture, cleared first, no blending, no depth test), presented
// and paced by the show's own frame pacer. Its CPU per frame is the least a paced frame of the
// show can cost. Ends on SIGTERM or a close request, as the show does.
#include <GL/gl.h>
#include <GL/glu.h>

#include "app/frame_pacer.h"
#include "gfx/display_window.h"
#include "gfx/texture_loader.h"
#include "platform/win32/win32_internal.h"
#include "state/show_state.h"

bool start_video();  // platform/win32/system.cpp

namespace {

void draw_bare_layer() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glViewport(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(61.8, 800.0 / 600.0, 0.1, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, background);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex3f(-0.4f, 0.3f, -0.5f);
    glTexCoord2f(0, 1); glVertex3f(-0.4f, -0.3f, -0.5f);
    glTexCoord2f(1, 1); glVertex3f(0.4f, -0.3f, -0.5f);
    glTexCoord2f(1, 0); glVertex3f(0.4f, 0.3f, -0.5f);
    glEnd();
}

}  // namespace

int main() {
    if (!start_video()) return 1;
    WNDCLASSA window_class = {};
    window_class.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    window_class.lpfnWndProc = main_window_proc;
    window_class.lpszClassName = window_class_name;
    RegisterClassA(&window_class);
    show.main_window = open_display_window(picture_width, picture_height, picture_bits_per_pixel,
                                           &executable_module, window_class_name, "Tamvisk floor",
                                           false);
    if (!show.main_window) return 1;
    load_embedded_textures();
    ShowWindow(show.main_window, SW_SHOW);
    MSG message;
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return 0;
            DispatchMessageA(&message);
            continue;
        }
        draw_bare_layer();
        SwapBuffers(device_context);
        frame_pacer.wait(100.0);
    }
}
