// Control panel: the six hit boxes over the painted buttons with their actions and glow centres,
// the pulsing hover glow, and the panel's slide out of view after 2000 shown frames.
// Depends on the show state, the player, the display (desktop mode), the button glow sprite and
// OpenGL. The panel artwork itself is drawn by the frame composer, not here.
#include "show/control_panel.h"

#include <GL/gl.h>

#include <cmath>

#include "state/show_state.h"
#include "audio/player.h"
#include "gfx/display_window.h"
#include "platform/win32/win32.h"
#include "show/glow_sprite.h"

namespace {

// A button as a box in client pixels (bounds inclusive) over its painted symbol, what a click on
// it does, and where its glow sits: eye units in the plane z = -0.1 under the full-window
// projection. The glows stay on the boxes whatever panel_offset is.
struct PanelButton {
    int left, right, top, bottom;
    void (*action)();
    float glow_x, glow_y;
};

void request_exit() { show.exit_requested = true; }

// Gives the desktop back: its own display mode, the show's window minimised. The window
// procedure re-enters full screen at the next WM_SIZE or WM_ACTIVATEAPP, once the flag is clear.
void minimise_show() {
    restore_desktop_mode();
    ShowWindow(show.main_window, SW_MINIMIZE);
    show.fullscreen_active = false;
}

const PanelButton exit_button = {0, 12, 590, 599, request_exit, -0.0787f, -0.0585f};
const PanelButton minimise_button = {1, 10, 577, 583, minimise_show, -0.0787f, -0.056f};
const PanelButton previous_button = {375, 385, 580, 595, player::play_previous, -0.0038f, -0.0573f};
const PanelButton play_button = {390, 400, 580, 595, player::resume, -0.0011f, -0.0573f};
const PanelButton pause_button = {402, 413, 580, 595, player::pause, 0.0018f, -0.0573f};
const PanelButton next_button = {418, 428, 580, 595, player::play_next, 0.0046f, -0.0573f};

// The boxes do not overlap, so the two orders only fix which box is asked first.
const PanelButton* const click_order[] = {&exit_button,  &minimise_button, &previous_button,
                                          &next_button,  &pause_button,    &play_button};
const PanelButton* const glow_order[] = {&exit_button, &previous_button, &next_button,
                                         &pause_button, &play_button,    &minimise_button};

const float glow_plane = -0.1f;
const double glow_pulse_rate = 0.1;    // radians per frame
const double glow_pulse_swing = 0.005;  // eye units either side of the middle size
const double glow_middle_size = 0.001;

const double slide_step = 0.001;       // about one pixel per frame
const double hidden_floor = -0.045;    // the slide down stops once the offset is not above it
const int hide_after_frames = 2000;    // shown frames before the panel slides away

bool contains(const PanelButton& button, int x, int y) {
    return x >= button.left && x <= button.right && y >= button.top && y <= button.bottom;
}

}  // namespace

void panel_click(int x, int y) {
    for (const PanelButton* button : click_order)
        if (contains(*button, x, y)) button->action();
}

void draw_button_glows(int x, int y) {
    for (const PanelButton* button : glow_order) {
        if (!contains(*button, x, y)) continue;
        glLoadIdentity();
        glColor3f(0.3f, 0.7f, 0.4f);
        glTranslatef(button->glow_x, button->glow_y, glow_plane);
        // The size swings through zero to a negative value: the sprite vanishes for a frame,
        // then comes back mirrored and smaller before it grows again.
        button_glow.draw(static_cast<float>(
            std::sin(show.frame_counter * glow_pulse_rate) * glow_pulse_swing + glow_middle_size));
        glLoadIdentity();
    }
}

void update_panel_slide() {
    if (!show.panel_hidden) {
        // Climbs back to rest from below; an offset raised above 0 by the Up key stays.
        if (show.panel_offset < 0) step_float(show.panel_offset, slide_step);
        if (++show.idle_frames > hide_after_frames) {
            show.panel_hidden = true;
            show.idle_frames = 0;
        }
    }
    if (show.panel_hidden && show.panel_offset > hidden_floor) step_float(show.panel_offset, -slide_step);
}
