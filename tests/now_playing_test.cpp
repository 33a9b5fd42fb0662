// What the desktop is told: a playlist title reaches it in UTF-8, whether music.cfg holds it in
// Windows-1252 (as written for the old code page) or in UTF-8.
#include <gtest/gtest.h>

#include "audio/playlist.h"

TEST(NowPlaying, TitlesReachTheDesktopInUtf8) {
    struct Case {
        const char* what;
        std::string stored, utf8;
    } cases[] = {
        {"ASCII as it is", "Long Opening Tone", "Long Opening Tone"},
        {"Latin-1 letters", "Caf\xE9 \xFF", "Caf\xC3\xA9 \xC3\xBF"},
        {"the euro sign and quotes of 0x80..0x9F", "\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"unassigned codes keep their C1 code points", "\x81\x9D", "\xC2\x81\xC2\x9D"},
        {"UTF-8 as it is", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE \xE6\x88\xA6", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE \xE6\x88\xA6"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(title_as_utf8(c.stored), c.utf8) << c.what;
}
