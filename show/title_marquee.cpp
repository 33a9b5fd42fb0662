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

// What a title draws as, worked out once per title: a 1 MB title would otherwise be checked and
// converted whole every frame to draw its first 255 characters.
struct PreparedTitle {
    const char* data = nullptr;  // the title it was made from: its text's address and size,
    std::size_t size = 0;
    std::string start;           // and its first bytes, as many as could be drawn
    bool utf8 = false;           // read as UTF-8 (else Windows-1252, byte by byte)
    std::vector<WCHAR> wide;     // UTF-8: the characters drawn, in UTF-16
    int length = 0;              // characters drawn, at most longest_text
};
PreparedTitle prepared;

// Bytes that can hold the characters drawn: up to four a character in UTF-8.
constexpr std::size_t drawn_bytes_at_most = 4 * static_cast<std::size_t>(longest_text);

const PreparedTitle& prepare(const std::string& title) {
    const std::size_t start = std::min(title.size(), drawn_bytes_at_most);
    // The same title when its text is where and as long as it was, and its drawn part the same.
    if (prepared.data == title.data() && prepared.size == title.size() &&
        title.compare(0, start, prepared.start) == 0)
        return prepared;
    prepared.data = title.data();
    prepared.size = title.size();
    prepared.start.assign(title, 0, start);
    prepared.utf8 = title_code_page(title) == CP_UTF8;
    prepared.length = static_cast<int>(std::min<std::size_t>(
        prepared.utf8 ? title_characters(title) : title.size(), static_cast<std::size_t>(longest_text)));
    prepared.wide.clear();
    if (prepared.utf8) {
        // The bytes of the first `length` characters: a character starts at every lead byte.
        std::size_t end = 0;
        for (int characters = 0; end < title.size(); ++end) {
            if ((static_cast<unsigned char>(title[end]) & 0xC0) != 0x80 && characters++ == prepared.length) break;
        }
        prepared.wide.resize(end);  // never more code units than bytes
        prepared.wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
            CP_UTF8, 0, title.data(), static_cast<int>(end), prepared.wide.data(), static_cast<int>(end))));
    }
    return prepared;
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
    if (title) {
        const PreparedTitle& drawn = prepare(*title);
        length = drawn.length;
        if (drawn.utf8)
            draw_wide_text(drawn.wide.data(), static_cast<int>(drawn.wide.size()));
        else
            draw_text("%.*s", length, title->c_str());  // titles may hold per-cent signs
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
