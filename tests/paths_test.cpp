// Paths split as each system writes them: the folder part, the file's own name, and the
// installed bundled music found from the program's path. Windows' rule (backslash and slash)
// is the same pure function with other separators, so it runs here too.
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

struct SplitCase {
    const char* path;
    const char* separators;
    const char* folder;
    const char* name;
};

TEST(Paths, FolderAndNameByTheSystemsSeparators) {
    const char* const linux_rule = "/";
    const char* const windows_rule = "\\/";
    const SplitCase cases[] = {
        {"music/x.mp3", linux_rule, "music/", "x.mp3"},
        // On Linux a backslash is part of the name itself.
        {"music\\x.mp3", linux_rule, "", "music\\x.mp3"},
        {"/home/a\\b/c\\d.ogg", linux_rule, "/home/a\\b/", "c\\d.ogg"},
        {"x.mp3", linux_rule, "", "x.mp3"},
        {"music/", linux_rule, "music/", ""},
        {"music\\x.mp3", windows_rule, "music\\", "x.mp3"},
        {"C:\\Music\\夜の飛行.ogg", windows_rule, "C:\\Music\\", "夜の飛行.ogg"},
        {"C:\\Music/sub\\x.mp3", windows_rule, "C:\\Music/sub\\", "x.mp3"},
        {"music/x.mp3", windows_rule, "music/", "x.mp3"},
        {"x.mp3", windows_rule, "", "x.mp3"},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(folder_part(c.path, c.separators), c.folder) << c.path << " split at \"" << c.separators << "\"";
        EXPECT_EQ(name_part(c.path, c.separators), c.name) << c.path << " split at \"" << c.separators << "\"";
    }
}

TEST(Paths, ThisSystemsRuleIsLinuxs) {
    EXPECT_EQ(name_part("music\\x.mp3"), "music\\x.mp3");
    EXPECT_EQ(folder_part("/usr/share/x.mp3"), "/usr/share/");
}

struct InstalledCase {
    const char* program;
    const char* separators;
    int folders_up;
    const char* below;
    const char* music;
};

TEST(Paths, InstalledMusicBesideTheProgram) {
    const InstalledCase cases[] = {
        {"/usr/bin/tamvisk", "/", 1, "share/tamvisk/music/", "/usr/share/tamvisk/music/"},
        {"/opt/t/bin/tamvisk", "/", 1, "share/tamvisk/music/", "/opt/t/share/tamvisk/music/"},
        {"/bin/tamvisk", "/", 1, "share/tamvisk/music/", "/share/tamvisk/music/"},
        // Too few folders above the program: nothing to look in.
        {"/tamvisk", "/", 1, "share/tamvisk/music/", ""},
        {"tamvisk", "/", 1, "share/tamvisk/music/", ""},
        {"C:\\Program Files\\Tamvisk\\tamvisk.exe", "\\/", 0, "music\\", "C:\\Program Files\\Tamvisk\\music\\"},
        {"C:\\Users\\Юля\\Desktop\\tamvisk\\tamvisk.exe", "\\/", 0, "music\\", "C:\\Users\\Юля\\Desktop\\tamvisk\\music\\"},
        {"tamvisk.exe", "\\/", 0, "music\\", ""},
    };
    for (const InstalledCase& c : cases)
        EXPECT_EQ(installed_music_for(c.program, c.separators, c.folders_up, c.below), c.music) << c.program;
    EXPECT_EQ(installed_music_for("/usr/bin/tamvisk"), "/usr/share/tamvisk/music/");
}

}  // namespace
