// Frame composer and show phases: black until playback has begun, the intro over the first
// 10.3 % of the first track, then the main scene in painter's order. Depends on the view
// operations, the drawing primitives, the effects, the player and the show state; it keeps no
// state of its own. Every step is computed in double precision from the stored 32-bit value.
#include "show/frame_composer.h"

#include <GL/gl.h>

#include "state/show_state.h"
#include "audio/player.h"
#include "gfx/display_window.h"
#include "gfx/texture_loader.h"
#include "platform/win32/win32.h"
#include "show/control_panel.h"
#include "show/layer_boxes.h"
#include "show/particle_streams.h"
#include "show/primitives.h"
#include "show/spectrum_rosette.h"
#include "show/title_marquee.h"

namespace {

const double intro_end = 10.3;
const double caption_a_start = 3.3;
const double caption_b_start = 5.7;
const double drift_start = 8;
const double intro_picture_step = 0.005;
const double caption_step = 0.02;
const double caption_a_drift = 0.0025;
const double caption_b_drift = 0.002;
const float panel_artwork_drop = 0.004f;
const float backdrop_step = 0.1f;
const double exit_roll_step = 0.003;
const double exit_roll_end = 0.5;
const double flash_step = 0.015;

// The screen layer: 0.8 x 0.6 eye units, its top-left corner here before any shift.
const float layer_left = -0.4f;
const float layer_top = 0.3f;

void grey(float level) { glColor3f(level, level, level); }

// A masked layer at colour white, its passes kept to where it is not plain (layer_boxes.h);
// `top` is the eye height of the plane's top edge, after the caller's translation.
void draw_masked_layer(GLuint image, GLuint mask, float left, float top) {
    PixelBox boxes[max_layer_boxes];
    const int count = masked_layer_boxes(image, mask, left, top, 0.8f, 0.6f, boxes);
    if (count < 0)
        draw_masked_image(image, mask);
    else
        draw_masked_image_within(image, mask, boxes, count);
}
void white() { glColor3f(1.0f, 1.0f, 1.0f); }

void draw_caption(float level, float shift, GLuint image, GLuint mask) {
    grey(level);
    glTranslatef(shift, 0.0f, 0.0f);
    // Below full level the mask pass darkens the whole frame, so it must cover it.
    if (level >= 1)
        draw_masked_layer(image, mask, layer_left + shift, layer_top);
    else
        draw_masked_image(image, mask);
    glLoadIdentity();
    white();
}

void draw_intro_phase() {
    grey(show.intro_picture_level);
    draw_screen_image(intro_picture);
    white();
    if (show.intro_picture_level < 1) step_float(show.intro_picture_level, intro_picture_step);

    if (show.progress_percent > caption_a_start) {
        draw_caption(show.caption_a_level, show.caption_a_shift, caption_a, caption_a_mask);
        if (show.caption_a_level < 1) step_float(show.caption_a_level, caption_step);
    }
    if (show.progress_percent > caption_b_start) {
        draw_caption(show.caption_b_level, show.caption_b_shift, caption_b, caption_b_mask);
        if (show.caption_b_level < 1) step_float(show.caption_b_level, caption_step);
    }
    if (show.progress_percent > drift_start) {
        step_float(show.caption_a_shift, caption_a_drift);
        step_float(show.caption_b_shift, caption_b_drift);
    }
}

void draw_help_overlay() {
    if (show.help_visible) {
        glLoadIdentity();
        draw_help_backdrop(backdrop_step);
        white();
        draw_masked_layer(help_screen, help_mask, layer_left, layer_top);
    } else {
        show.help_backdrop_level = 1.0f;
    }
}

// The exit roll's step for one frame, drawn or not: the roll rises, and at its end the loop is
// told to quit.
void step_exit_roll() {
    if (show.exit_shift < exit_roll_end)
        step_float(show.exit_shift, exit_roll_step);
    else
        PostQuitMessage(0);
}

void draw_exit_roll() {
    glLoadIdentity();
    draw_help_backdrop(backdrop_step);
    white();
    glTranslatef(0.0f, show.exit_shift, 0.0f);
    // The roll's plane rises from the screen plane's bottom edge, so its top is 1.6 above that.
    PixelBox boxes[max_layer_boxes];
    const int count = masked_layer_boxes(exit_image, exit_mask, layer_left,
                                         -layer_top + 1.6f + show.exit_shift, 0.8f, 1.6f, boxes);
    if (count < 0)
        draw_flipped_masked_image(exit_image, exit_mask, 0.8f, 1.6f);
    else
        draw_flipped_masked_image_within(exit_image, exit_mask, 0.8f, 1.6f, boxes, count);
    step_exit_roll();
    glLoadIdentity();
}

void draw_flash() {
    grey(show.flash_level);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    step_float(show.flash_level, -flash_step);
    draw_screen_image(white_square);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void draw_main_phase() {
    show.intro_active = false;

    grey(show.background_level);
    draw_screen_image(background);
    white();
    glLoadIdentity();
    white();

    glTranslatef(0.0f, show.panel_offset, 0.0f);
    glTranslatef(0.0f, -panel_artwork_drop, 0.0f);
    draw_masked_layer(panel, panel_mask, layer_left, layer_top + show.panel_offset - panel_artwork_drop);
    glTranslatef(0.0f, panel_artwork_drop, 0.0f);
    white();
    glLoadIdentity();

    update_panel_slide();
    if (!show.panel_hidden) draw_button_glows(show.mouse_x, show.mouse_y);

    // The title slot: a 173 x 13 pixel window over the groove painted in the panel artwork.
    glLoadIdentity();
    gl_window->set_perspective_region(192, 7, 173, 13, 45);
    glLoadIdentity();
    draw_title_marquee();

    gl_window->set_perspective(picture_width, picture_height, field_of_view);
    draw_particle_streams();
    draw_spectrum_rosette();

    if (!show.exit_requested) draw_help_overlay();
    if (show.exit_requested) draw_exit_roll();
    if (show.flash_level > 0) draw_flash();
}

}  // namespace

void step_unseen_frame() {
    // The intro belongs to the first track's opening: once that has played past the intro's end,
    // the intro is over whether or not its frames were drawn, so a track that ends unseen does
    // not bring it back over the next.
    if (show.progress_percent >= intro_end) show.intro_active = false;
    if (show.exit_requested) step_exit_roll();
}

void compose_frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glLoadIdentity();
    gl_window->set_perspective(picture_width, picture_height, field_of_view);
    if (!(show.progress_percent > 0)) return;

    if (show.progress_percent < intro_end && show.intro_active)
        draw_intro_phase();
    else
        draw_main_phase();

    player::advance_at_track_end();
    step_float(show.frame_counter, 1);
}
