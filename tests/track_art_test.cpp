// What the desktop's media controls are told of a track beyond its title: the artists, album and
// embedded picture read from its file's tags (platform/tags), and the copies of pictures the
// media server keeps in the user's cache folder (platform/desktop/art_cache.h). The files are
// made here with libsndfile and tagged with TagLib, as a tagger would.
#include "platform/desktop/art_cache.h"
#include "platform/tags/tags.h"
#include "tests/support/picture_fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A small JPEG of one colour, told apart by it.
Bytes jpeg_of(std::uint8_t red) {
    // Only red varies, so two pictures differ by the argument alone. The tests compare whole
    // encoded files byte for byte, so it matters that different arguments give different JPEG
    // bytes, not that the decoded colour is exact.
    return encode_jpeg(16, 16, make_picture(16, 16, [&](int, int) { return Rgb{red, 40, 200}; }));
}

// Half a second of a tone, in a container libsndfile writes.
void write_sound(const std::string& path, int format) {
    // For writing, libsndfile takes the rate, channels and format from this struct, so they are
    // set before the open and the rest is zeroed.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed ASSERT returns from this helper only, and the calling test goes on. With no handle
    // to ask, sf_strerror(nullptr) tells why the last open failed.
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // 24000 samples at 48000 a second make the half second. The step of 0.05 radians a sample is a
    // tone of about 382 Hz.
    std::vector<float> samples(24000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * float(std::sin(i * 0.05));
    ASSERT_EQ(sf_writef_float(file, samples.data(), sf_count_t(samples.size())), sf_count_t(samples.size()));
    // Closing writes out what is still buffered and completes the headers, so it must come before
    // TagLib opens the same path.
    sf_close(file);
}

TagLib::ByteVector byte_vector(const Bytes& bytes) {
    return TagLib::ByteVector(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

// The bytes need not be a picture: one test embeds plain text through this. When front is false
// the picture is stored as a back cover, which is the only other type used here.
struct Picture {
    Bytes bytes;
    bool front;
};

// The frame is returned as a bare pointer because addFrame() hands it to the tag, which deletes
// it. Each call must therefore go to exactly one tag.
TagLib::ID3v2::AttachedPictureFrame* apic(const Picture& picture) {
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType("image/jpeg");
    frame->setType(picture.front ? TagLib::ID3v2::AttachedPictureFrame::FrontCover
                                 : TagLib::ID3v2::AttachedPictureFrame::BackCover);
    frame->setPicture(byte_vector(picture.bytes));
    return frame;
}

// The same picture block serves FLAC files and the comments of Ogg Vorbis and Opus. As with
// apic(), whoever it is added to owns it.
TagLib::FLAC::Picture* flac_picture(const Picture& picture) {
    auto* block = new TagLib::FLAC::Picture;
    block->setMimeType("image/jpeg");
    block->setType(picture.front ? TagLib::FLAC::Picture::FrontCover : TagLib::FLAC::Picture::BackCover);
    block->setData(byte_vector(picture.bytes));
    return block;
}

struct Kind {
    const char* extension;
    int format;  // libsndfile's
};

// The extension both names the test file and picks the branch in embed(), so a new row needs a
// branch there too. Every row also needs a libsndfile that can write its format, or write_sound()
// fails at the open.
const Kind kinds[] = {
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
};

// Embeds the pictures, in this order, the way taggers store them for the file's kind.
void embed(const std::string& path, const std::string& extension, const std::vector<Picture>& pictures) {
    // An extension that matches no branch leaves this false and fails the assertion at the end, so
    // a kind cannot slip through without its pictures.
    bool saved = false;
    if (extension == "mp3") {
        TagLib::MPEG::File file(path.c_str());
        // Passing true creates the ID3v2 tag when the file has none; without it the call may
        // return null for a freshly written MP3.
        for (const Picture& p : pictures) file.ID3v2Tag(true)->addFrame(apic(p));
        saved = file.save();
    } else if (extension == "wav") {
        TagLib::RIFF::WAV::File file(path.c_str());
        for (const Picture& p : pictures) file.ID3v2Tag()->addFrame(apic(p));
        saved = file.save();
    } else if (extension == "aiff") {
        TagLib::RIFF::AIFF::File file(path.c_str());
        for (const Picture& p : pictures) file.tag()->addFrame(apic(p));
        saved = file.save();
    } else if (extension == "flac") {
        TagLib::FLAC::File file(path.c_str());
        // FLAC keeps pictures in metadata blocks of their own, so they are added to the file,
        // whereas the Ogg kinds below add them to the comment tag.
        for (const Picture& p : pictures) file.addPicture(flac_picture(p));
        saved = file.save();
    } else if (extension == "ogg") {
        TagLib::Ogg::Vorbis::File file(path.c_str());
        for (const Picture& p : pictures) file.tag()->addPicture(flac_picture(p));
        saved = file.save();
    } else if (extension == "opus") {
        TagLib::Ogg::Opus::File file(path.c_str());
        for (const Picture& p : pictures) file.tag()->addPicture(flac_picture(p));
        saved = file.save();
    }
    ASSERT_TRUE(saved) << path;
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    // The directory is walked in no particular order, hence the sort below: callers can compare
    // the result with a sorted list. Every entry counts, so stray files show up too.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string file_text(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string
    // rather than an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(TrackPicture, FrontCoverOfEveryKindThePlayerPlays) {
    TempFolder folder;
    const Bytes back = jpeg_of(10), front = jpeg_of(250);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        const std::string path = folder.path() + "/covered." + kind.extension;
        write_sound(path, kind.format);
        // The back cover goes in first, so a reader that simply took the first picture would
        // return the one with red 10 and fail.
        embed(path, kind.extension, {{back, false}, {front, true}});
        EXPECT_EQ(read_track_picture(path.c_str()), front) << "the front cover, though stored second";
    }
}

TEST(TrackPicture, FirstPictureWhenNoneIsTheFrontCover) {
    TempFolder folder;
    const Bytes first = jpeg_of(10), second = jpeg_of(250);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        const std::string path = folder.path() + "/other." + kind.extension;
        write_sound(path, kind.format);
        // Both are stored as back covers, so nothing but their order can decide between them.
        embed(path, kind.extension, {{first, false}, {second, false}});
        EXPECT_EQ(read_track_picture(path.c_str()), first);
    }
}

TEST(TrackPicture, NoneFromFilesWithoutOneOrWithBytesThatAreNoPicture) {
    TempFolder folder;
    const std::string text = "-->http://example.com/cover.jpg";
    // The text is embedded below as a front cover with the type image/jpeg, so only a look at the
    // bytes themselves can turn it down.
    const Bytes not_a_picture(text.begin(), text.end());
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        const std::string bare = folder.path() + "/bare." + kind.extension;
        write_sound(bare, kind.format);
        EXPECT_TRUE(read_track_picture(bare.c_str()).empty());
        const std::string linked = folder.path() + "/linked." + kind.extension;
        write_sound(linked, kind.format);
        embed(linked, kind.extension, {{not_a_picture, true}});
        EXPECT_TRUE(read_track_picture(linked.c_str()).empty()) << "a link or text is no picture";
    }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the file is read.
    std::ofstream(folder.path() + "/notes.mp3") << "not music";
    // The capture covers the three reads that follow: a file that is not music, a path that does
    // not exist, and a folder.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(read_track_picture((folder.path() + "/notes.mp3").c_str()).empty());
    EXPECT_TRUE(read_track_picture((folder.path() + "/missing.flac").c_str()).empty());
    EXPECT_TRUE(read_track_picture(folder.path().c_str()).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a file that is no music is not reported here";
}

TEST(TrackPicture, KindsToldByTheirFirstBytes) {
    const Bytes jpeg = jpeg_of(0);
    EXPECT_STREQ(picture_extension(jpeg.data(), jpeg.size()), "jpg");
    // The eight signature bytes are followed by filler. sizeof counts the closing zero as well, so
    // 13 bytes are passed.
    const char png[] = "\x89PNG\r\n\x1A\n....";
    EXPECT_STREQ(picture_extension(png, sizeof png), "png");
    EXPECT_STREQ(picture_extension("GIF89a....", 10), "gif");
    // The length is given by hand because the string holds zero bytes: 4 for RIFF, 4 for the size,
    // 4 for WEBP and 4 for the chunk name make 16. WAV files start with RIFF too, so the name at
    // offset 8 is what tells them apart.
    EXPECT_STREQ(picture_extension("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp");
    EXPECT_STREQ(picture_extension("text/plain", 10), "");
    EXPECT_STREQ(picture_extension("\xFF\xD8", 2), "") << "too short for a JPEG";
    EXPECT_STREQ(picture_extension(nullptr, 0), "");
}

TEST(TrackTags, ArtistsOneByOneAndTheAlbum) {
    TempFolder folder;
    const std::string ogg = folder.path() + "/two.ogg";
    write_sound(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    {
        // The block ends TagLib's hold on the file before read_track_tags() opens it.
        TagLib::Ogg::Vorbis::File file(ogg.c_str());
        file.tag()->addField("ARTIST", TagLib::String("Ärtist One", TagLib::String::UTF8));
        // The last argument, false, adds a further ARTIST field; left out, as in the line above,
        // it would replace those already there. The three fields go in as "Ärtist One", "Second "
        // and "  ", and come back as two names, the second without its trailing space.
        file.tag()->addField("ARTIST", TagLib::String("Second ", TagLib::String::UTF8), false);
        file.tag()->addField("ARTIST", TagLib::String("  ", TagLib::String::UTF8), false);
        file.tag()->setAlbum(TagLib::String(" Älbum ", TagLib::String::UTF8));
        file.tag()->setTitle("Song");
        ASSERT_TRUE(file.save());
    }
    TrackTags tags = read_track_tags(ogg.c_str());
    EXPECT_EQ(tags.artists, (std::vector<std::string>{"Ärtist One", "Second"})) << "blank ones dropped";
    EXPECT_EQ(tags.album, "Älbum");
    EXPECT_EQ(tags.title, "Song");

    const std::string mp3 = folder.path() + "/one.mp3";
    write_sound(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    {
        TagLib::MPEG::File file(mp3.c_str());
        file.ID3v2Tag(true)->setArtist("Band");
        file.ID3v2Tag(true)->setAlbum("Record");
        ASSERT_TRUE(file.save());
    }
    tags = read_track_tags(mp3.c_str());
    EXPECT_EQ(tags.artists, (std::vector<std::string>{"Band"}));
    // With a single artist, the plain artist field and the list agree.
    EXPECT_EQ(tags.artist, "Band");
    EXPECT_EQ(tags.album, "Record");

    const std::string bare = folder.path() + "/bare.wav";
    write_sound(bare, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    tags = read_track_tags(bare.c_str());
    EXPECT_TRUE(tags.artists.empty());
    EXPECT_EQ(tags.album, "");
}

// Tags are read from regular files only, judged by what was opened: a pipe or a device named
// like music gives nothing at once (reading it would wait for a writer, or for ever), while a
// link to a real file is read as the file.
TEST(TrackTags, OnlyRegularFilesAreReadAndNoneWaitsForAWriter) {
    TempFolder folder;
    const std::string tagged = folder.path() + "/tagged.mp3";
    write_sound(tagged, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    {
        TagLib::MPEG::File file(tagged.c_str());
        file.ID3v2Tag(true)->setTitle("Behind a link");
        ASSERT_TRUE(file.save());
    }
    const std::string pipe = folder.path() + "/pipe.ogg";
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. A reader that lost its guard would hang this test rather than fail it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string device = folder.path() + "/zero.mp3";
    // The device is reached through a link, just as the real song is below. Refusing all links
    // would break the last check, and following them blindly would read /dev/zero without end, so
    // the target has to be judged.
    std::filesystem::create_symlink("/dev/zero", device);
    const std::string linked = folder.path() + "/linked.mp3";
    std::filesystem::create_symlink(tagged, linked);
    for (const std::string& special : {pipe, device}) {
        SCOPED_TRACE(special);
        EXPECT_EQ(read_track_tags(special.c_str()).title, "");
        EXPECT_TRUE(read_track_picture(special.c_str()).empty());
    }
    EXPECT_EQ(read_track_tags(linked.c_str()).title, "Behind a link");
}

TEST(ArtCache, FolderFromXdgCacheHomeElseHome) {
    {
        ScopedVariable cache("XDG_CACHE_HOME", "/somewhere/cache");
        EXPECT_EQ(art_cache_folder(), "/somewhere/cache/tamvisk");
    }
    ScopedVariable home("HOME", "/home/listener");
    // The cast is needed because the elements of a braced list in a loop must all have one type,
    // and a bare nullptr has its own.
    for (const char* unusable : {"relative/cache", "", static_cast<const char*>(nullptr)}) {
        ScopedVariable cache("XDG_CACHE_HOME", unusable);
        EXPECT_EQ(art_cache_folder(), "/home/listener/.cache/tamvisk") << (unusable ? unusable : "(unset)");
    }
}

TEST(ArtCache, OneCopyNamedByTheHashWrittenOnce) {
    TempFolder folder;
    // Two missing levels and a space in the name test both that parent folders are created and
    // that the URI is escaped: "on demand" must appear in it as "on%20demand".
    ScopedVariable cache("XDG_CACHE_HOME", (folder.path() + "/made/on demand").c_str());
    const Bytes cover = jpeg_of(120);
    const std::string uri = cached_art_uri(cover.data(), cover.size());
    const std::string kept = folder.path() + "/made/on demand/tamvisk";
    // rfind() with position 0 can match only at the start, so this asks whether the URI begins
    // with that text.
    ASSERT_EQ(uri.rfind("file://" + folder.path() + "/made/on%20demand/tamvisk/art-", 0), 0u) << uri;
    // Only the length is compared: the digits in the sample name stand for any 16 characters
    // between "art-" and ".jpg".
    ASSERT_EQ(uri.size() - uri.rfind('/'), std::string("/art-0123456789abcdef.jpg").size()) << uri;
    // The path is put together from the unescaped folder, since the URI's own folder part holds
    // %20 and would not open. The file name is the same in both.
    const std::string path = kept + uri.substr(uri.rfind('/'));
    EXPECT_EQ(file_text(path), std::string(cover.begin(), cover.end()));
    struct stat first {}, again {};
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    struct stat made {};
    ASSERT_EQ(stat(kept.c_str(), &made), 0);
    // The mask 077 picks out the rights of the group and of others, all of which must be off.
    EXPECT_EQ(made.st_mode & 077, 0u) << "the cache folders are the user's own";

    EXPECT_EQ(cached_art_uri(cover.data(), cover.size()), uri) << "the same picture, the same file";
    ASSERT_EQ(stat(path.c_str(), &again), 0);
    // A new file renamed over the old one would show a different inode number.
    EXPECT_EQ(again.st_ino, first.st_ino) << "not written again";
    const Bytes other = jpeg_of(121);
    EXPECT_NE(cached_art_uri(other.data(), other.size()), uri);
    EXPECT_EQ(names_in(kept).size(), 2u) << "no temporary file left behind";

    const std::string text = "not a picture";
    EXPECT_EQ(cached_art_uri(text.data(), text.size()), "");
}

TEST(ArtCache, KeepsTheCopiesUsedLast) {
    TempFolder folder;
    ScopedVariable cache("XDG_CACHE_HOME", folder.path().c_str());
    const std::string kept = folder.path() + "/tamvisk";
    std::vector<std::string> names;
    // used_at(i, seconds): picture i's copy counts as used then (whatever the clock's grain).
    auto used_at = [&](int i, long seconds) {
        // Both the access and the modification time are set, so the order does not depend on which
        // of them the cache goes by.
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (kept + "/" + names[i]).c_str(), times, 0), 0);
    };
    auto use = [&](int i) {
        // The red value wraps at 256, so i = 13 gives 260 - 256 = 4. Values first repeat at i =
        // 64, so the pictures stay distinct only while art_cache_kept + 2 is at most 64.
        const Bytes picture = jpeg_of(std::uint8_t(i * 20));
        const std::string uri = cached_art_uri(picture.data(), picture.size());
        ASSERT_NE(uri, "");
        // The name is noted on first use only, so names[i] belongs to picture i provided new
        // pictures are used in the order 0, 1, 2 and so on.
        if (int(names.size()) <= i) names.push_back(uri.substr(uri.rfind('/') + 1));
    };
    for (int i = 0; i < art_cache_kept; ++i) {
        use(i);
        // These times rise with i and lie far in the past, so any copy written later at the real
        // time counts as newer.
        used_at(i, 1000000 + i);
    }
    EXPECT_EQ(names_in(kept).size(), std::size_t(art_cache_kept));
    use(0);  // the first, used again: now the one used last
    // This is later than every stamp from the loop as long as art_cache_kept is at most 100.
    used_at(0, 1000100);
    std::ofstream(kept + "/notes.txt") << "someone else's";
    // Each of these two new pictures goes one over the limit and pushes out the oldest copy: first
    // picture 1, then picture 2, as picture 0 has just been used again.
    use(art_cache_kept);
    use(art_cache_kept + 1);
    std::vector<std::string> wanted = {"notes.txt", names[0]};
    // Starting at 3 gives art_cache_kept - 1 names, and picture 0 makes up the full number. The
    // text file comes on top and takes no copy's place.
    for (int i = 3; i <= art_cache_kept + 1; ++i) wanted.push_back(names[i]);
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names_in(kept), wanted) << "the " << art_cache_kept
                                      << " used last, and what is not a copy, are kept";
}

TEST(ArtCache, AFolderThatCannotBeWrittenIsSaidOnceAndGivesNoUri) {
    TempFolder folder;
    ScopedVariable cache("XDG_CACHE_HOME", folder.path().c_str());
    // Whoever runs the test (root too): a file where the folder would be.
    std::ofstream(folder.path() + "/tamvisk") << "in the way";
    const Bytes cover = jpeg_of(30), other = jpeg_of(60);
    testing::internal::CaptureStderr();
    // Two different pictures are tried within one capture, so the exact text expected below also
    // proves that the second failure adds no second message.
    EXPECT_EQ(cached_art_uri(cover.data(), cover.size()), "");
    EXPECT_EQ(cached_art_uri(other.data(), other.size()), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tamvisk: desktop: the track's picture cannot be kept in " + folder.path() +
                  "/tamvisk (Not a directory); the desktop's media controls show none\n");
    // Once the folder can be written, the copies are made again, without a word.
    std::filesystem::remove(folder.path() + "/tamvisk");
    // The earlier failure must not be remembered as final: the same cover that got no URI above
    // gets one now.
    testing::internal::CaptureStderr();
    EXPECT_NE(cached_art_uri(cover.data(), cover.size()), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
