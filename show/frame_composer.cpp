// The frame composer. So far only its first step: a cleared frame under the full-window view.
#include "show/frame_composer.h"

#include "gfx/display_window.h"

#include <GL/gl.h>

void compose_frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    GlWindow::set_perspective(800.0f, 600.0f, 61.8f);
}
