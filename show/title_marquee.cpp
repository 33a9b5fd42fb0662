// The title marquee: the current track's title in outline lettering, scrolling right to left
// through the panel's title slot and riding with the panel as it slides.
// Depends on the show state, the playlist's titles, the outline font and the view operations.
// State lives in ShowState (marquee_x, marquee_step, marquee_char_width). A title in Windows-1252
// is drawn byte by byte as it always was; one in UTF-8 is read into UTF-16 and drawn character
// by character, in stored order (no right-to-left reordering, no shaping).
#include "show/title_marquee.h"

#include "state/show_state.h"
#include "audio/playlist.h"
#include "gfx/display_window.h"
#include "gfx/outline_font.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr double restart_x = 8.0;  // just beyond the slot's right edge

// The current track's title; null when the playlist holds no such entry.
const std::string* current_title() {
    if (show.track_index < 0 || static_cast<size_t>(show.track_index) >= playlist.titles.size())
        return nullptr;
    return &playlist.titles[static_cast<size_t>(show.track_index)];
}

// Draws a UTF-8 title through its UTF-16 form; returns the characters drawn.
int draw_utf8_title(const std::string& title) {
    static std::vector<WCHAR> wide;  // kept between frames: no allocation once it is large enough
    const int length = static_cast<int>(title.size());
    wide.resize(title.size());  // never more code units than bytes
    const int units = MultiByteToWideChar(CP_UTF8, 0, title.data(), length, wide.data(), length);
    draw_wide_text(wide.data(), units);
    return static_cast<int>(std::min<size_t>(title_characters(title), longest_text));
}

}  // namespace

void draw_title_marquee() {
    const std::string* title = current_title();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    enable_sphere_map(0);  // texture 0 holds no image: the letters keep their plain colour
    glColor3f(0.8f, 0.8f, 0.9f);
    glTranslatef(show.marquee_x, static_cast<float>(show.panel_offset * 100.0 - 0.4), -1.1f);
    // Only what is drawn counts, in characters: a longer title would otherwise leave the slot
    // empty for as long as its unseen rest would take to pass (some 20 minutes for 10,000).
    int length = 0;
    if (title && title_code_page(*title) == CP_UTF8) {
        length = draw_utf8_title(*title);
    } else if (title) {
        draw_text("%s", title->c_str());  // titles may hold per-cent signs
        length = static_cast<int>(std::min<size_t>(title->size(), longest_text));
    }
    glDepthFunc(GL_LEQUAL);
    disable_texgen();
    glLoadIdentity();

    // Without a title there is nothing to scroll: the marquee stands where it is.
    if (!title) return;
    show.marquee_char_width = length <= 20 ? 0.8f : 0.5f;
    step_float(show.marquee_x, show.marquee_step);
    if (show.marquee_x < -(length * static_cast<double>(show.marquee_char_width)))
        show.marquee_x = static_cast<float>(restart_x);
}
