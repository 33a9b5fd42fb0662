// What the desktop is told: playlist titles, stored in Windows-1252, reach it as UTF-8.
#include <gtest/gtest.h>

#include "audio/now_playing.h"

TEST(NowPlaying, TitlesAreConvertedFromWindows1252ToUtf8) {
    struct Case {
        const char* what;
        std::string stored, utf8;
    } cases[] = {
        {"ASCII as it is", "Long Opening Tone", "Long Opening Tone"},
        {"Latin-1 letters", "Caf\xE9 \xFF", "Caf\xC3\xA9 \xC3\xBF"},
        {"the euro sign and quotes of 0x80..0x9F", "\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"unassigned codes keep their C1 code points", "\x81\x9D", "\xC2\x81\xC2\x9D"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_from_windows_1252(c.stored), c.utf8) << c.what;
}
