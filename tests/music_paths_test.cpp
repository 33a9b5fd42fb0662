// The music a user names: the command line, playlist files read from their text, natural order,
// and files, folders and playlists on disk turned into tracks with titles.
#include <gtest/gtest.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "app/command_line.h"
#include "audio/music_paths.h"
#include "audio/player.h"
#include "audio/playlist.h"
#include "state/show_state.h"
#include "audio/playlist_formats.h"
#include "tests/support/audio_fixtures.h"

// Found by argument lookup, so beside the global record they compare.
bool operator==(const PlaylistEntry& a, const PlaylistEntry& b) { return a.path == b.path && a.title == b.title; }
// GoogleTest calls this when a comparison of entries fails, so the message reads {path | title};
// its fallback for a type it can't print is a dump of bytes.
void PrintTo(const PlaylistEntry& e, std::ostream* out) { *out << "{" << e.path << " | " << e.title << "}"; }

namespace {

// One command line and everything expected from parsing it. The rows fill the fields by position,
// so a field added or moved here shifts every row of the table.
struct LineCase {
    std::vector<const char*> arguments;  // after the program's name
    // ScreenChoice::ask is expected wherever neither --windowed nor --fullscreen is given.
    ScreenChoice screen;
    std::vector<std::string> paths;
    bool help;
    bool version;
    // Matched as a substring when it has text, but "" demands that the parser's error is empty
    // too.
    const char* error;  // part of the error; "" for none
};

// The less obvious rules: an unknown option is reported yet the names after it are still
// collected, a lone "-" is a name, everything after "--" is a name even if it looks like an
// option, and an empty argument is kept as an empty path. When both screen options are given, the
// error is set and the later one stands in screen.
const LineCase line_cases[] = {
    {{}, ScreenChoice::ask, {}, false, false, ""},
    {{"a.ogg", "album"}, ScreenChoice::ask, {"a.ogg", "album"}, false, false, ""},
    {{"--windowed", "a.ogg"}, ScreenChoice::windowed, {"a.ogg"}, false, false, ""},
    {{"a.ogg", "--fullscreen", "b.mp3"}, ScreenChoice::fullscreen, {"a.ogg", "b.mp3"}, false, false, ""},
    {{"--windowed", "--windowed"}, ScreenChoice::windowed, {}, false, false, ""},
    {{"--windowed", "--fullscreen"}, ScreenChoice::fullscreen, {}, false, false, "cannot both be given"},
    {{"--help"}, ScreenChoice::ask, {}, true, false, ""},
    {{"-h", "x"}, ScreenChoice::ask, {"x"}, true, false, ""},
    {{"--version"}, ScreenChoice::ask, {}, false, true, ""},
    {{"--volume=3", "a.ogg"}, ScreenChoice::ask, {"a.ogg"}, false, false, "unknown option \"--volume=3\""},
    {{"-w"}, ScreenChoice::ask, {}, false, false, "unknown option \"-w\""},
    {{"-"}, ScreenChoice::ask, {"-"}, false, false, ""},
    {{"--", "--windowed", "-x.ogg"}, ScreenChoice::ask, {"--windowed", "-x.ogg"}, false, false, ""},
    {{"with space.ogg", ""}, ScreenChoice::ask, {"with space.ogg", ""}, false, false, ""},
};

// Each row checks every field of the result, so an option that also disturbs another field is
// caught. --help with a name after it, for one, must still return that name.
TEST(CommandLine, ReadsTheUsage) {
    for (const LineCase& c : line_cases) {
        // The program's name goes in at index 0, as main receives it, and has to be skipped by the
        // parser. Unlike main's array this one has no null pointer at its end, so parsing must
        // stop by the count passed in.
        std::vector<const char*> argv = {"tamvisk"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const CommandLine line = parse_command_line(int(argv.size()), argv.data());
        // Brackets around each argument keep empty ones and ones with spaces visible in a failure:
        // the last row is labelled " [with space.ogg] []".
        std::string label;
        for (const char* a : c.arguments) label += std::string(" [") + a + "]";
        EXPECT_EQ(line.screen, c.screen) << label;
        EXPECT_EQ(line.paths, c.paths) << label;
        EXPECT_EQ(line.help, c.help) << label;
        EXPECT_EQ(line.version, c.version) << label;
        if (*c.error) {
            EXPECT_NE(line.error.find(c.error), std::string::npos) << label << ": " << line.error;
        } else {
            EXPECT_EQ(line.error, "") << label;
        }
    }
}

// One playlist text with the entries and complaints expected from it. The problems are compared
// whole and in order, unlike the partial error text of the command line cases.
struct FormatCase {
    const char* name;
    // Chooses the parser: parse_pls when true, parse_m3u when false. Nothing is inferred from the
    // text.
    bool pls;
    std::string text;
    std::vector<PlaylistEntry> entries;
    std::vector<std::string> problems;
    // Last and with a default, so only rows for playlists written on Windows need to name a rule.
    const PathRule* rule = &linux_paths;  // how the playlist's system writes paths
};


const FormatCase format_cases[] = {
    {"m3u: plain, relative and absolute", false, "a.ogg\nsub/b.mp3\n/abs/c.flac\n../d.wav\n",
     {{"/pl/a.ogg", ""}, {"/pl/sub/b.mp3", ""}, {"/abs/c.flac", ""}, {"/pl/../d.wav", ""}}, {}},
    {"m3u: EXTINF titles for the entry that follows only", false,
     "#EXTM3U\n#EXTINF:123,Artist - Song, with comma\na.ogg\nb.ogg\n#EXTINF:-1 tvg-id=\"x\",Live\nc.ogg\n",
     {{"/pl/a.ogg", "Artist - Song, with comma"}, {"/pl/b.ogg", ""}, {"/pl/c.ogg", "Live"}}, {}},
    {"m3u: CR LF, blank lines, comments, BOM, blanks around", false,
     "\xEF\xBB\xBF#EXTM3U\r\n\r\n# a comment\r\n  a.ogg  \r\n#EXTINF:5,Ünïcode ☃\r\nb.ogg",
     {{"/pl/a.ogg", ""}, {"/pl/b.ogg", "Ünïcode ☃"}}, {}},
    {"m3u: file URLs decoded, other URLs refused", false,
     "file:///music/A%20B%25.ogg\nfile://localhost/x.mp3\nhttp://radio/stream\nsmb://host/a.ogg\nfile://host/a.ogg\n",
     {{"/music/A B%.ogg", ""}, {"/x.mp3", ""}},
     {"line 3: \"http://radio/stream\" is not a local file; left out",
      "line 4: \"smb://host/a.ogg\" is not a local file; left out",
      "line 5: \"file://host/a.ogg\" is not a local file; left out"}},
    {"m3u: drives and backslashes are parts of names on Linux", false, "C:\\a.mp3\n\\b.ogg\nfile:///D:/e.ogg\n",
     {{"/pl/C:\\a.mp3", ""}, {"/pl/\\b.ogg", ""}, {"/D:/e.ogg", ""}}, {}},
    {"m3u written on Windows: drive, root, share, relative, file URL", false,
     "C:\\Music\\a.mp3\r\n\\b.ogg\r\n\\\\server\\share\\c.flac\r\nsub\\d.wav\r\nfile:///D:/e%20f.ogg\r\n",
     {{"C:\\Music\\a.mp3", ""}, {"\\b.ogg", ""}, {"\\\\server\\share\\c.flac", ""}, {"/pl/sub\\d.wav", ""},
      {"D:/e f.ogg", ""}},
     {},
     &windows_paths},
    {"pls written on Windows", true, "[playlist]\r\nFile1=d:\\x.ogg\r\nFile2=y.ogg\r\n",
     {{"d:\\x.ogg", ""}, {"/pl/y.ogg", ""}}, {}, &windows_paths},
    {"m3u: an encoded zero byte refused", false, "file:///a%00b.ogg\n", {}, {"line 1: a name with a zero byte in it; left out"}},
    {"m3u: EXTINF without a comma", false, "#EXTINF:12 Song\na.ogg\n", {{"/pl/a.ogg", ""}},
     {"line 1: #EXTINF without a comma before its title; its title is not used"}},
    {"m3u: empty", false, "", {}, {}},
    {"pls: entries by number, titles beside them", true,
     "[playlist]\nFile2=b.mp3\nTitle2=Second\nFile1=/abs/a.ogg\nTitle1=First\nLength1=-1\nNumberOfEntries=2\nVersion=2\n",
     {{"/abs/a.ogg", "First"}, {"/pl/b.mp3", "Second"}}, {}},
    {"pls: numbers in natural order, keys in any case", true, "[Playlist]\nfile10=j.ogg\nFILE9=i.ogg\n",
     {{"/pl/i.ogg", ""}, {"/pl/j.ogg", ""}}, {}},
    {"pls: bad lines said and passed over", true,
     "[playlist]\nFile1=a.ogg\njust words\nColour1=red\nFile=x.ogg\nTitle3=No file\nFile4=\nFile5=https://x/y.mp3\n",
     {{"/pl/a.ogg", ""}},
     {"line 3: not a \"key=value\" line; ignored", "line 4: \"Colour1\" is not a key of a playlist; ignored",
      "line 5: \"File\" is not a key of a playlist; ignored", "line 7: File4 names no file; left out",
      "line 8: \"https://x/y.mp3\" is not a local file; left out"}},
    {"pls: another section", true, "[other]\nFile1=a.ogg\n", {{"/pl/a.ogg", ""}},
     {"line 1: a section other than [playlist]; ignored"}},
};

// Carries no state of its own; it ties the test body to the table, so each row runs and is
// reported as a separate test.
class PlaylistFormat : public testing::TestWithParam<FormatCase> {};

// The folder is passed with its trailing slash, since the expected paths are that folder and the
// entry run together.
TEST_P(PlaylistFormat, Reads) {
    const FormatCase& c = GetParam();
    const ParsedPlaylist parsed = c.pls ? parse_pls(c.text, "/pl/", *c.rule) : parse_m3u(c.text, "/pl/", *c.rule);
    EXPECT_EQ(parsed.entries, c.entries);
    EXPECT_EQ(parsed.problems, c.problems);
}

// The last argument makes each test's name from its row. GoogleTest accepts only letters, digits
// and underscores there and requires the names to differ, so two rows must not become equal once
// their punctuation is replaced.
INSTANTIATE_TEST_SUITE_P(Cases, PlaylistFormat, testing::ValuesIn(format_cases), [](const auto& info) {
    std::string name = info.param.name;
    // Works byte by byte: "m3u: empty" becomes "m3u__empty". The cast matters because isalnum is
    // undefined for a negative char, which a byte outside ASCII can be.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// The list is written in its expected order and must come back from a sort unchanged. The two
// twenty-digit numbers exceed 64 bits and differ only in the last digit, so a comparison that
// converts to an integer or a double could not tell them apart.
TEST(NaturalOrder, NumbersByValue) {
    const std::vector<std::string> sorted = {
        "1 a.ogg", "01 intro.ogg", "2.ogg",        "10.ogg",         "CD1/track 2.ogg",
        "CD1/track 10.ogg", "CD2/track 1.ogg", "CD10/track 1.ogg", "a9b.ogg", "a10.ogg",
        "track 99999999999999999998.ogg", "track 99999999999999999999.ogg", "track.ogg"};
    // Reversing and then rotating by five gives a fixed disorder, so a failure repeats the same
    // way on each run.
    std::vector<std::string> shuffled = sorted;
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + 5, shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(), natural_less);
    EXPECT_EQ(shuffled, sorted);
    // std::sort needs a strict ordering: a name is not less than itself, and of two names that
    // differ only in leading zeros exactly one comes first. That is why the pairs below are tried
    // both ways round.
    EXPECT_FALSE(natural_less("same.ogg", "same.ogg"));
    EXPECT_TRUE(natural_less("1.ogg", "01.ogg"));
    EXPECT_TRUE(natural_less("a1b02", "a01b2"));  // the first number with fewer zeros decides
    EXPECT_FALSE(natural_less("a01b2", "a1b02"));
    EXPECT_FALSE(natural_less("01.ogg", "1.ogg"));
}

// A folder of tones and playlists made for the test; each case names some of it.
class MusicOnDisk : public testing::Test {
protected:
    // Ends in a slash, so a relative name is simply appended. It is static because the folder is
    // built once and shared by the tests of this fixture, which therefore must not change the
    // files in it.
    static std::string root;
    // Runs once, before the fixture's first test. An ASSERT that fails directly in here ends the
    // setup, while one that fails inside set_tags leaves only that helper and the setup goes on.
    static void SetUpTestSuite() {
        // The folder must not hold an earlier run's files: mkfifo, create_symlink and copy_file
        // below all fail on a name that already exists.
        root = scratch_folder() + "/on-disk/";
        namespace fs = std::filesystem;
        // "CD 2" and "CD 10" sort the other way round when compared byte by byte, so the expected
        // order shows that numbers are read by value.
        fs::create_directories(root + "album/CD 2");
        fs::create_directories(root + "album/CD 10");
        // A folder inside the folder, so that finding nothing playable has to hold for the levels
        // below as well.
        fs::create_directories(root + "empty/nothing here");
        fs::create_directories(root + "lists");
        // The hidden file is a proper tone like the others, so only its name can be the reason it
        // is left out.
        for (const char* name : {"album/track 10.wav", "album/track 2.wav", "album/CD 2/1.wav",
                                 "album/CD 10/1.wav", "album/.hidden.wav", "plain name.wav"})
            ASSERT_TRUE(write_tone(root + name, ToneFormat::wav, 44100, 1, 440, 0.1));
        ASSERT_TRUE(write_tone(root + "tagged.ogg", ToneFormat::ogg, 44100, 1, 440, 0.1));
        ASSERT_TRUE(write_tone(root + "title only.ogg", ToneFormat::ogg, 44100, 1, 440, 0.1));
        set_tags(root + "tagged.ogg", "Ärtist", "Sönġ");
        // The empty artist checks that the title then stands alone, with no " - " before it.
        set_tags(root + "title only.ogg", "", "Just A Title");
        // Each of these streams is a temporary that is destroyed at the end of its statement,
        // which flushes and closes the file before anything reads it.
        std::ofstream(root + "album/cover.jpg") << "not music";
        std::ofstream(root + "empty/notes.txt") << "not music";
        std::ofstream(root + "notes.txt") << "not music";
        // Entries are relative to lists/, not to the working folder, hence the "../". The #EXTINF
        // title belongs to plain name.wav alone; tagged.ogg after it has to fall back on its tags.
        std::ofstream(root + "lists/rel.m3u") << "#EXTM3U\n#EXTINF:1,Named In List\n../plain name.wav\n../tagged.ogg\nmissing.ogg\n";
        std::ofstream(root + "lists/nested.m3u8") << "rel.m3u\n../album/CD 2\n";
        std::ofstream(root + "lists/loop.m3u") << "loop.m3u\n";
        std::ofstream(root + "lists/list.pls") << "[playlist]\nFile1=../title only.ogg\nFile2=../plain name.wav\nTitle2=PLS Title\n";
        // Playlists that name themselves or each other, one with many self-references.
        std::ofstream(root + "lists/fan.m3u") << "../plain name.wav\nfan.m3u\nfan.m3u\n./fan.m3u\n";
        std::ofstream(root + "lists/a.m3u") << "b.m3u\n../plain name.wav\n";
        std::ofstream(root + "lists/b.m3u") << "a.m3u\n../tagged.ogg\n";
        // UTF-16 with its byte-order mark, as Windows tools write playlists.
        std::string utf16 = "\xFF\xFE";
        // Each unit is written low byte first, to agree with the mark FF FE: "Ü", U+00DC, becomes
        // DC 00. The first line ends in LF and the second in CR LF, so both endings are met in
        // this encoding too.
        for (char16_t unit : std::u16string(u"#EXTINF:1,Ünï\n../plain name.wav\r\n"))
            utf16 += {char(unit & 0xFF), char(unit >> 8)};
        // Binary, so that the bytes reach the file exactly as built.
        std::ofstream(root + "lists/utf16.m3u", std::ios::binary) << utf16;
        // Names that are no regular files: reading them would never end.
        fs::create_directories(root + "specials");
        ASSERT_TRUE(write_tone(root + "specials/ok.wav", ToneFormat::wav, 44100, 1, 440, 0.1));
        // With no writer at the other end, merely opening a pipe to read it blocks, so its kind
        // has to be found out without opening it.
        ASSERT_EQ(mkfifo((root + "specials/pipe.ogg").c_str(), 0600), 0);
        ASSERT_EQ(mkfifo((root + "lists/pipe.m3u").c_str(), 0600), 0);
        // A link, so the expected "is a device" holds only if the check looks at what the link
        // leads to.
        fs::create_symlink("/dev/zero", root + "specials/zero.ogg");
        // A library: thousands of files, the first tagged, and a playlist naming one more.
        fs::create_directories(root + "library/disc 1");
        ASSERT_TRUE(write_tone(root + "library/disc 1/song 1.wav", ToneFormat::wav, 44100, 1, 440, 0.05));
        // Starts at 2 because song 1 is the file being copied; the folder ends up with songs 1 to
        // library_size.
        for (int n = 2; n <= library_size; ++n)
            fs::copy_file(root + "library/disc 1/song 1.wav", root + "library/disc 1/song " + std::to_string(n) + ".wav");
        ASSERT_TRUE(write_tone(root + "library/first.ogg", ToneFormat::ogg, 44100, 1, 440, 0.1));
        set_tags(root + "library/first.ogg", "Opening Artist", "Opening");
        // Names a file that the library folder also holds, but with a title of its own, so the
        // same path can be reached with two different titles.
        std::ofstream(root + "library.m3u") << "#EXTINF:1,Closing Entry\nlibrary/disc 1/song 7.wav\n";
    }
    static constexpr int library_size = 3000;
    // The encoding is given explicitly because TagLib reads a plain char string as Latin-1 by
    // default, which would garble "Ärtist".
    static void set_tags(const std::string& path, const char* artist, const char* title) {
        TagLib::FileRef file(path.c_str());
        ASSERT_FALSE(file.isNull());
        file.tag()->setArtist(TagLib::String(artist, TagLib::String::UTF8));
        file.tag()->setTitle(TagLib::String(title, TagLib::String::UTF8));
        ASSERT_TRUE(file.save());
    }
};
std::string MusicOnDisk::root;

// One list of names as a user might give them, the tracks they should become, and what should be
// said on the way.
struct DiskCase {
    const char* name;
    std::vector<std::string> names;  // relative to the fixture's root
    std::vector<std::pair<std::string, std::string>> tracks;  // path relative to root, title
    std::vector<std::string> said;  // parts of the lines on standard error, in order
};

// Runs each case through the real files and compares three things: the tracks in order with their
// titles, the messages in order, and the number of lines said.
TEST_F(MusicOnDisk, FindsTracksAndTitles) {
    // A playlist inside a playlist is expanded where it stands. For a.m3u that means b.m3u is read
    // first: its entry a.m3u is refused as already being read, its tagged.ogg is added, and only
    // then comes a.m3u's own plain name.wav. Spelling does not hide a repeat: "./fan.m3u" and
    // "lists/../lists/rel.m3u" count as the files they lead to.
    const DiskCase cases[] = {
        {"files: titles from tags, else the name", {"tagged.ogg", "title only.ogg", "plain name.wav"},
         {{"tagged.ogg", "Ärtist - Sönġ"}, {"title only.ogg", "Just A Title"}, {"plain name.wav", "plain name"}}, {}},
        {"a folder: subfolders, numbers in natural order, no hidden or other files", {"album"},
         {{"album/CD 2/1.wav", "1"}, {"album/CD 10/1.wav", "1"}, {"album/track 2.wav", "track 2"},
          {"album/track 10.wav", "track 10"}}, {}},
        {"a folder named with its slash", {"album/CD 2/"}, {{"album/CD 2/1.wav", "1"}}, {}},
        {"m3u: relative entries, EXTINF, a missing entry", {"lists/rel.m3u"},
         {{"lists/../plain name.wav", "Named In List"}, {"lists/../tagged.ogg", "Ärtist - Sönġ"}},
         {"lists/missing.ogg: no such file or folder; left out"}},
        {"a playlist naming a playlist and a folder", {"lists/nested.m3u8"},
         {{"lists/rel.m3u", ""}, {"lists/../album/CD 2/1.wav", "1"}}, {"lists/missing.ogg: no such file"}},
        {"pls", {"lists/list.pls"},
         {{"lists/../title only.ogg", "Just A Title"}, {"lists/../plain name.wav", "PLS Title"}}, {}},
        {"a playlist naming itself", {"lists/loop.m3u"}, {}, {"loop.m3u: names itself", "names nothing playable"}},
        {"a playlist naming itself three times: read once, said once", {"lists/fan.m3u"},
         {{"lists/../plain name.wav", "plain name"}}, {"lists/fan.m3u: names itself"}},
        {"two playlists naming each other: each read once", {"lists/a.m3u"},
         {{"lists/../tagged.ogg", "Ärtist - Sönġ"}, {"lists/../plain name.wav", "plain name"}},
         {"lists/a.m3u: names itself"}},
        {"a playlist named twice: its tracks added once", {"lists/rel.m3u", "lists/../lists/rel.m3u"},
         {{"lists/../plain name.wav", "Named In List"}, {"lists/../tagged.ogg", "Ärtist - Sönġ"}},
         {"lists/missing.ogg: no such file", "rel.m3u: is named more than once"}},
        {"a UTF-16 playlist", {"lists/utf16.m3u"}, {{"lists/../plain name.wav", "Ünï"}}, {}},
        {"a pipe and a device in a folder: left out, said", {"specials"}, {{"specials/ok.wav", "ok"}},
         {"specials/pipe.ogg: is a pipe or socket, not a regular file; left out",
          "specials/zero.ogg: is a device, not a regular file; left out"}},
        {"a pipe and a device named: left out, said", {"specials/pipe.ogg", "specials/zero.ogg", "lists/pipe.m3u"}, {},
         {"specials/pipe.ogg: is a pipe or socket", "specials/zero.ogg: is a device", "lists/pipe.m3u: is a pipe or socket"}},
        {"missing, empty and unplayable names said; the rest kept", {"gone.ogg", "empty", "notes.txt", "plain name.wav"},
         {{"plain name.wav", "plain name"}},
         {"gone.ogg: no such file or folder; left out", "empty: holds nothing playable",
          "notes.txt: not a kind of file Tamvisk plays; left out"}},
    };
    for (const DiskCase& c : cases) {
        std::vector<std::string> names;
        for (const std::string& n : c.names) names.push_back(root + n);
        // Capturing has to start before the read and end before the next case starts its own,
        // since GoogleTest allows one capture of standard error at a time.
        testing::internal::CaptureStderr();
        read_playlist_from(names);
        // Titles as the show asks for them; reading them says nothing.
        std::vector<std::pair<std::string, std::string>> tracks;
        for (std::size_t i = 0; i < playlist.paths.size(); ++i) {
            std::string path = playlist.paths[i];
            // Matches only at the very start. A path that does not begin with root is left whole
            // and so shows up in the comparison.
            if (path.rfind(root, 0) == 0) path.erase(0, root.size());
            tracks.emplace_back(path, track_title(i));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        // This row's first pair stands for both tracks of rel.m3u, so the row can't be compared as
        // a whole: three tracks are expected, with the row's second pair at index 2.
        if (std::string(c.name) == "a playlist naming a playlist and a folder") {
            // rel.m3u's own tracks come first, in its order.
            ASSERT_EQ(tracks.size(), 3u) << c.name;
            EXPECT_EQ(tracks[0].second, "Named In List");
            EXPECT_EQ(tracks[2], c.tracks[1]);
        } else {
            EXPECT_EQ(tracks, c.tracks) << c.name;
        }
        // Each search begins where the last part was found, so the parts must appear in the order
        // listed. A part that is missing leaves the position alone, and the later ones are still
        // looked for.
        std::size_t at = 0;
        for (const std::string& part : c.said) {
            const std::size_t found_at = said.find(part, at);
            EXPECT_NE(found_at, std::string::npos) << c.name << ": no \"" << part << "\" in:\n" << said;
            if (found_at != std::string::npos) at = found_at;
        }
        if (c.said.empty()) {
            EXPECT_EQ(said, "") << c.name;
        }
        // Each expected part stands for one full line, so an extra message or a repeated one fails
        // here even when all the parts were found.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), long(c.said.size())) << c.name << ":\n" << said;
    }
}

// A library of thousands of files starts at once: its paths are gathered with no file opened,
// the first track plays with only its own title read, and every title comes by its rule when
// asked for: the first's from its tags, a later one's from its name, the last from the playlist
// that named it.
TEST_F(MusicOnDisk, ALibraryStartsWithOnlyItsFirstTitle) {
    // The show's state is global, so it is reset before this test picks tracks by index.
    show = ShowState{};
    read_playlist_from({root + "library", root + "library.m3u"});
    const std::size_t count = playlist.paths.size();
    // 3000 songs, first.ogg and the playlist's one entry make 3002. Song 7 is counted twice, as a
    // file of the folder and as the playlist's entry.
    ASSERT_EQ(count, std::size_t(library_size) + 2);
    EXPECT_EQ(playlist.paths[0], root + "library/disc 1/song 1.wav");
    EXPECT_EQ(playlist.paths[library_size - 1], root + "library/disc 1/song 3000.wav");
    EXPECT_EQ(playlist.paths[library_size], root + "library/first.ogg");
    // 3001 of the 3002 flags are set; the clear one belongs to the last track, whose title came
    // with its #EXTINF line.
    EXPECT_EQ(std::count(playlist.title_unread.begin(), playlist.title_unread.end(), true), long(count) - 1)
        << "only the playlist's own title is known before a track plays";

    show.track_index = library_size;  // the tagged file, as if the list had come round to it
    capture_output_to_disk();
    player::start_current_track();
    EXPECT_TRUE(player::playing());
    EXPECT_EQ(playlist.titles[std::size_t(library_size)], "Opening Artist - Opening") << "the marquee's title";
    // Now 3000: starting the track cleared the flag of first.ogg and no other.
    EXPECT_EQ(std::count(playlist.title_unread.begin(), playlist.title_unread.end(), true), long(count) - 2)
        << "no other track's file was read";

    // One track for each source of a title. Index 1499 is song 1500, since indices start at 0 and
    // songs at 1. The last track's file name would give "song 7", so "Closing Entry" can only come
    // from the playlist.
    const struct {
        std::size_t index;
        const char* title;
    } asked[] = {
        {std::size_t(library_size), "Opening Artist - Opening"},
        {1499, "song 1500"},
        {count - 1, "Closing Entry"},
    };
    for (const auto& a : asked) {
        show.track_index = int(a.index);
        player::restart_current_track();
        // Looked at before track_title is called, so this sees what the restart itself stored.
        EXPECT_EQ(playlist.titles[a.index], a.title) << "track " << a.index << ", as the marquee reads it";
        EXPECT_EQ(track_title(a.index), a.title) << "track " << a.index << ", as the desktop asks for it";
    }
    player::shut_down_player();
}

// A drop that holds nothing playable keeps the playlist; one that does replaces it and starts
// over at its first track.
TEST_F(MusicOnDisk, ReplacingThePlaylist) {
    // Starts from a known list of one track. old.wav need not exist, because the list is only
    // compared and not played.
    playlist = Playlist{};
    playlist.paths = {"old.wav"};
    playlist.titles = {"Old"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(replace_playlist({root + "notes.txt", root + "empty"}), Replacement::nothing_found);
    const std::string said = testing::internal::GetCapturedStderr();
    // The message has to name everything that was dropped, in the order given and joined by "and".
    EXPECT_NE(said.find("nothing playable in " + root + "notes.txt and " + root + "empty; the playlist stays as it was"),
              std::string::npos) << said;
    // Paths and titles are both checked because they are separate lists matched by index; changing
    // one alone would pair tracks with the wrong titles.
    EXPECT_EQ(playlist.paths, std::vector<std::string>{"old.wav"});
    EXPECT_EQ(playlist.titles, std::vector<std::string>{"Old"});
}

}  // namespace
