// The playlist reader: one table of files, each read from a music/music.cfg of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "audio/playlist.h"
#include "tests/support/audio_fixtures.h"

namespace {

// One row of the table: the bytes of a music.cfg and what reading them must leave in the playlist
// and on standard error. The name serves twice, as scratch folder and as test name, so two names
// must differ in more than spaces or punctuation.
struct Case {
    const char* name;
    // The optional keeps two cases apart that a plain string would merge: no file at all, and a
    // file of zero bytes. Each has its own complaint.
    std::optional<std::string> file;  // no value: there is no music/music.cfg
    std::vector<std::string> paths;
    std::vector<std::string> titles;
    // Matched as a part of the line, so a row gives only the words that tell its case from the
    // others.
    const char* complaint;  // what the line on standard error says; "" for none
};

// A file is a count, then name@title@ for each entry, and the expected paths carry music/ in
// front. Entries complete before the file breaks off are kept: count 3 with two entries gives
// both, and the complaint names entry 3 of 3. A count too large for an int is held at 2147483647,
// while zero and negative counts give an empty list without a complaint.
const Case cases[] = {
    {"one entry per line", "2\nfirst.mp3@First title@\nsecond.mp3@Second title@\n",
     {"music/first.mp3", "music/second.mp3"}, {"First title", "Second title"}, ""},
    {"CR LF line ends read as LF", "2\r\nfirst.mp3@First title@\r\nsecond.mp3@Second title@\r\n",
     {"music/first.mp3", "music/second.mp3"}, {"First title", "Second title"}, ""},
    {"leading space belongs to the first name", "1 a.mp3@A@", {"music/ a.mp3"}, {"A"}, ""},
    {"name split over two lines", "1\nfi\nrst.mp3@First@\n", {"music/first.mp3"}, {"First"}, ""},
    {"newlines dropped before, inside and after a title", "1\na.ogg@\r\nLong\r\n title\n@\n",
     {"music/a.ogg"}, {"Long title"}, ""},
    {"several entries on one line", "3\na@A@b@B@c@C@", {"music/a", "music/b", "music/c"},
     {"A", "B", "C"}, ""},
    {"spaces and tabs kept", "1\n\ta b.mp3 @ T \t@", {"music/\ta b.mp3 "}, {" T \t"}, ""},
    {"empty name and title", "1\n@@", {"music/"}, {""}, ""},
    {"surplus entries ignored", "1\na@A@\nb@B@\n", {"music/a"}, {"A"}, ""},
    {"count 0", "0\na.mp3@A@\n", {}, {}, ""},
    {"negative count", "-2\na.mp3@A@\n", {}, {}, ""},
    {"missing file", std::nullopt, {}, {}, "cannot be opened"},
    {"empty file", "", {}, {}, "does not begin with a track count"},
    {"count not a number", "two\na.mp3@A@\n", {}, {}, "does not begin with a track count"},
    {"count beyond an int: the complete entries", "99999999999999999999\na.mp3@A@\n", {"music/a.mp3"}, {"A"},
     "ends before entry 2 of 2147483647"},
    {"negative count beyond an int", "-99999999999999999999\na.mp3@A@\n", {}, {}, ""},
    {"file ends before the count is complete", "3\na@A@\nb@B@\n", {"music/a", "music/b"},
     {"A", "B"}, "ends before entry 3 of 3"},
    {"last title without its closing @", "2\na@A@\nb@B", {"music/a"}, {"A"},
     "ends before entry 2 of 2"},
    {"last name without its closing @", "2\na@A@\nb.mp3", {"music/a"}, {"A"},
     "ends before entry 2 of 2"},
    {"count only", "1\n", {}, {}, "ends before entry 1 of 1"},
    {"huge count", "2000000000\na@A@\n", {"music/a"}, {"A"}, "ends before entry 2 of 2000000000"},
    {"title longer than the marquee shows", "1\na@" + std::string(300, 't') + "@", {"music/a"},
     {std::string(300, 't')}, "entry 1 is 300 characters long; the marquee shows its first 255"},
};

class PlaylistFile : public testing::TestWithParam<Case> {};

TEST_P(PlaylistFile, Reads) {
    const Case& c = GetParam();
    std::string name = c.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    auto folder = std::filesystem::path(scratch_folder()) / name;
    std::filesystem::create_directories(folder / "music");
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the reader opens the file. Binary mode keeps the CR LF rows as written.
    if (c.file) std::ofstream(folder / "music" / "music.cfg", std::ios::binary) << *c.file;
    // The reader's path is relative to the working folder, which belongs to the whole process. It
    // is put back before the checks, so a failing one cannot leave later tests in this folder.
    auto previous_folder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    // The playlist is a global that outlives each case; without the reset, entries of the case
    // before could be counted here.
    playlist = Playlist{};

    std::size_t heap_before = heap_bytes_in_use();
    testing::internal::CaptureStderr();
    read_playlist();
    std::string said = testing::internal::GetCapturedStderr();
    std::size_t heap_after = heap_bytes_in_use();
    std::filesystem::current_path(previous_folder);

    EXPECT_EQ(playlist.paths, c.paths);
    EXPECT_EQ(playlist.titles, c.titles);
    if (*c.complaint) {
        // One newline means one line: a broken file is reported once, not once for each entry it
        // lacks.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix.
        EXPECT_EQ(said.rfind("tamvisk: playlist: ", 0), 0u) << said;
        EXPECT_NE(said.find("music/music.cfg"), std::string::npos) << said;
        EXPECT_NE(said.find(c.complaint), std::string::npos) << said;
    } else {
        EXPECT_EQ(said, "");
    }
    // Asked after the working folder is back, so the answer has to come from the read above and
    // not from the folder now current.
    std::string empty_message = describe_empty_playlist();
    // Depends on the paths, not on the complaint: a count of 0 is silent on standard error and
    // still needs a message for the empty list.
    if (c.paths.empty()) {
        EXPECT_NE(empty_message.find("music/music.cfg"), std::string::npos) << empty_message;
    } else {
        EXPECT_EQ(empty_message, "");
    }
    // Matters for the row that announces 2000000000 entries and holds one: reserving even a byte
    // for each would take about 2 GB, far over this 1 MiB allowance.
    EXPECT_LT(heap_after, heap_before + 1024 * 1024) << "nothing is allocated for entries not read";
}

// GoogleTest takes only letters, digits and underscores in these names, so "count 0" becomes
// count_0 and a closing @ turns into an underscore too.
INSTANTIATE_TEST_SUITE_P(Cases, PlaylistFile, testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// A folder where the file should be opens as a stream but cannot be read: said as such, not as a
// file without a count.
TEST(PlaylistFolder, InThePlaceOfTheFile) {
    auto folder = std::filesystem::path(scratch_folder()) / "folder-in-place";
    // Creates music.cfg itself as a folder.
    std::filesystem::create_directories(folder / "music" / "music.cfg");
    auto previous_folder = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    playlist = Playlist{};
    testing::internal::CaptureStderr();
    read_playlist();
    std::string said = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(previous_folder);
    // Compared whole, so the final newline also shows that nothing else was said.
    EXPECT_EQ(said, "tamvisk: playlist: music/music.cfg: cannot be read: Is a directory\n");
    EXPECT_TRUE(playlist.paths.empty());
    EXPECT_EQ(describe_empty_playlist(),
              "Tamvisk has no music to play: music/music.cfg could not be read (Is a directory).");
}

// The message for an empty list says why, for each way a file gives no track.
TEST(EmptyPlaylist, MessageSaysWhy) {
    struct Reason {
        std::optional<std::string> file;
        const char* why;
    } reasons[] = {
        {std::nullopt, "could not be opened (No such file or directory)"},
        {"0\n", "lists no tracks"},
        {"x\n", "does not begin with a track count"},
        {"2\na.mp3", "ends before its first entry is complete"},
    };
    for (const Reason& r : reasons) {
        // The row's distance from the start of the array numbers its folder, why-0 to why-3. This
        // needs r to be a reference into the array; a copy would have an unrelated address.
        auto folder = std::filesystem::path(scratch_folder()) / ("why-" + std::to_string(&r - reasons));
        std::filesystem::create_directories(folder / "music");
        if (r.file) std::ofstream(folder / "music" / "music.cfg", std::ios::binary) << *r.file;
        auto previous_folder = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        playlist = Playlist{};
        testing::internal::CaptureStderr();
        read_playlist();
        // The text is dropped, but the call is still needed: it ends the capture, and GoogleTest
        // allows only one capture of standard error at a time.
        testing::internal::GetCapturedStderr();
        std::filesystem::current_path(previous_folder);
        std::string message = describe_empty_playlist();
        EXPECT_EQ(message.rfind("Tamvisk has no music to play: music/music.cfg ", 0), 0u) << message;
        EXPECT_NE(message.find(r.why), std::string::npos) << message;
        // Without a music.cfg here, the installed bundled music was looked for too, and is named.
        const std::string elsewhere = ", and there is no /";
        const std::string installed = "/share/tamvisk/music/music.cfg.";
        // The folder between the two fixed pieces depends on where the test program lies, so only
        // the opening words and the ending are compared. The size is checked first because the
        // subtraction after it is unsigned and would wrap on a shorter message.
        const bool named = message.find(elsewhere) != std::string::npos &&
                           message.size() > installed.size() &&
                           message.compare(message.size() - installed.size(), installed.size(), installed) == 0;
        // Holds in both directions: the missing file must name the installed place, and a file
        // that exists but gives no track must not.
        EXPECT_EQ(named, !r.file.has_value()) << message;
    }
}

}  // namespace
