// Spectrum rosette. Depends on the petal primitive, the particle sprite texture and the
// spectrum sampled into the show state after the previous frame.
#include "show/spectrum_rosette.h"

#include <GL/gl.h>

#include "state/show_state.h"
#include "gfx/display_window.h"
#include "gfx/texture_loader.h"
#include "show/primitives.h"

namespace {
const int petal_count = 12;
const float petal_spacing_degrees = 30.0f;
const float petal_width = 0.01f;
const float length_gain = 8.0f;
}  // namespace

void draw_spectrum_rosette() {
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, particle_sprite);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    glEnable(GL_BLEND);

    // The planes stay at their defaults: s follows the eye-space x of a vertex, t the petal's
    // own y, so the sprite repeats along each spike.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);

    glTranslatef(-0.15f, 1.6f, -5.0f);
    glRotatef(-91.0f, 1.0f, 1.0f, 0.0f);

    // Unclamped on purpose: loud bass saturates a channel, and the GL clamps it.
    glColor4f(8.0f * show.spectrum[2], 6.0f * show.spectrum[1], 8.0f * show.spectrum[0],
              10.0f * show.spectrum[1]);

    show.petal_index = 0;
    for (int i = 0; i < petal_count; ++i) {
        const float angle = petal_spacing_degrees * static_cast<float>(i);
        glRotatef(angle, 0.0f, 1.0f, 1.0f);
        draw_petal(0.0f, 0.0f, 0.0f, length_gain * show.spectrum[show.petal_index], petal_width);
        glRotatef(-angle, 0.0f, 1.0f, 1.0f);
        ++show.petal_index;
    }

    disable_texgen();
    glLoadIdentity();
}
