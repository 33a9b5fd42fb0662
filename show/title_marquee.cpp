// The title marquee: the current track's title in outline lettering, scrolling right to left
// through the panel's title slot and riding with the panel as it slides.
// Depends on the show state, the playlist's titles, the outline font and the view operations.
// State lives in ShowState (marquee_x, marquee_step, marquee_char_width).
#include "show/title_marquee.h"

#include "state/show_state.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>

namespace {

constexpr double restart_x = 8.0;  // just beyond the slot's right edge

// The current track's title; null when the playlist holds no such entry.
const std::string* current_title() {
    if (show.track_index < 0 || static_cast<size_t>(show.track_index) >= playlist.titles.size())
        return nullptr;
    return &playlist.titles[static_cast<size_t>(show.track_index)];
}

}  // namespace

void draw_title_marquee() {
    const std::string* title = current_title();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    enable_sphere_map(0);  // texture 0 holds no image: the letters keep their plain colour
    glColor3f(0.8f, 0.8f, 0.9f);
    glTranslatef(show.marquee_x, static_cast<float>(show.panel_offset * 100.0 - 0.4), -1.1f);
    if (title) draw_text("%s", title->c_str());  // titles may hold per-cent signs
    glDepthFunc(GL_LEQUAL);
    disable_texgen();
    glLoadIdentity();

    // Without a title there is nothing to scroll: the marquee stands where it is.
    if (!title) return;
    // Only what draw_text draws counts: a longer title would otherwise leave the slot empty for
    // as long as its unseen rest would take to pass (some 20 minutes for 10,000 characters).
    const int length = static_cast<int>(std::min<size_t>(title->size(), longest_text));
    show.marquee_char_width = length <= 20 ? 0.8f : 0.5f;
    step_float(show.marquee_x, show.marquee_step);
    if (show.marquee_x < -(length * static_cast<double>(show.marquee_char_width)))
        show.marquee_x = static_cast<float>(restart_x);
}
