// Paths as each system writes them: the folder part, the file's own name, whether a path starts
// from a root, and the installed bundled music found from the program's path. Windows' rule is
// the same pure functions with another PathRule, so it runs here too.
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

struct SplitCase {
    const char* path;
    const PathRule* rule;
    const char* folder;
    const char* name;
    bool absolute;
};

TEST(Paths, SplitAsEachSystemWritesThem) {
    const PathRule* const on_linux = &linux_paths;
    const PathRule* const on_windows = &windows_paths;
    const SplitCase cases[] = {
        {"music/x.mp3", on_linux, "music/", "x.mp3", false},
        // On Linux a backslash and a colon are parts of the name itself.
        {"music\\x.mp3", on_linux, "", "music\\x.mp3", false},
        {"/home/a\\b/c\\d.ogg", on_linux, "/home/a\\b/", "c\\d.ogg", true},
        {"C:\\x.mp3", on_linux, "", "C:\\x.mp3", false},
        {"x.mp3", on_linux, "", "x.mp3", false},
        {"music/", on_linux, "music/", "", false},
        {"", on_linux, "", "", false},
        {"music\\x.mp3", on_windows, "music\\", "x.mp3", false},
        {"C:\\Music\\夜の飛行.ogg", on_windows, "C:\\Music\\", "夜の飛行.ogg", true},
        {"c:/Music/sub\\x.mp3", on_windows, "c:/Music/sub\\", "x.mp3", true},
        {"\\\\server\\share\\x.mp3", on_windows, "\\\\server\\share\\", "x.mp3", true},
        {"\\x.mp3", on_windows, "\\", "x.mp3", true},
        {"music/x.mp3", on_windows, "music/", "x.mp3", false},
        {"1:x.mp3", on_windows, "", "1:x.mp3", false},
        {"x.mp3", on_windows, "", "x.mp3", false},
    };
    for (const SplitCase& c : cases) {
        const std::string rule = c.rule == on_linux ? "Linux" : "Windows";
        EXPECT_EQ(folder_part(c.path, *c.rule), c.folder) << c.path << " on " << rule;
        EXPECT_EQ(name_part(c.path, *c.rule), c.name) << c.path << " on " << rule;
        EXPECT_EQ(is_absolute_path(c.path, *c.rule), c.absolute) << c.path << " on " << rule;
    }
}

TEST(Paths, ThisSystemsRuleIsLinuxs) {
    EXPECT_EQ(name_part("music\\x.mp3"), "music\\x.mp3");
    EXPECT_EQ(folder_part("/usr/share/x.mp3"), "/usr/share/");
    EXPECT_FALSE(is_absolute_path("C:\\x.mp3"));
    EXPECT_EQ(installed_music_for("/usr/bin/tamvisk"), "/usr/share/tamvisk/music/");
}

struct InstalledCase {
    const char* program;
    const PathRule* rule;
    const char* music;
};

TEST(Paths, InstalledMusicBesideTheProgram) {
    const InstalledCase cases[] = {
        {"/usr/bin/tamvisk", &linux_paths, "/usr/share/tamvisk/music/"},
        {"/opt/t/bin/tamvisk", &linux_paths, "/opt/t/share/tamvisk/music/"},
        {"/bin/tamvisk", &linux_paths, "/share/tamvisk/music/"},
        // Too few folders above the program: nothing to look in.
        {"/tamvisk", &linux_paths, ""},
        {"tamvisk", &linux_paths, ""},
        {"C:\\Program Files\\Tamvisk\\tamvisk.exe", &windows_paths, "C:\\Program Files\\Tamvisk\\music\\"},
        {"C:\\Users\\Юля\\Desktop\\tamvisk\\tamvisk.exe", &windows_paths, "C:\\Users\\Юля\\Desktop\\tamvisk\\music\\"},
        {"tamvisk.exe", &windows_paths, ""},
    };
    for (const InstalledCase& c : cases) EXPECT_EQ(installed_music_for(c.program, *c.rule), c.music) << c.program;
}

}  // namespace
