// Tags of audio files, over TagLib.
// Implements: read_track_tags, read_track_picture, picture_extension.
// Approximations: only a regular file is read; its type is told by TagLib from its content (on
// Windows, from its name's extension first); of several values for the artist and title,
// TagLib's joined form is given for titles (each artist is given apart in `artists`); leading
// and trailing blanks are dropped. A picture is taken from
// the tag TagLib reads for the file's type (ID3v2 for MP3, WAV and AIFF; the FLAC picture blocks
// and the Xiph comment for FLAC and Ogg); APE, ASF and MP4 pictures are not read (the sound
// layer plays none of those files).
#include "platform/tags/tags.h"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cstring>
#include <memory>

#ifdef _WIN32
#include "platform/wide_name.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/tfilestream.h>
#include <unistd.h>
#endif

namespace {

// TagLib's own complaints about damaged files would otherwise go to standard error.
struct QuietListener : TagLib::DebugListener {
    void printMessage(const TagLib::String&) override {}
};

void keep_quiet() {
    static QuietListener quiet;
    TagLib::setDebugListener(&quiet);
}

std::string trimmed_utf8(const TagLib::String& value) {
    std::string text = value.to8Bit(true);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The best picture seen so far: a front cover beats any other; the first of a kind wins.
struct PictureChoice {
    TagLib::ByteVector bytes;
    bool front = false;

    void offer(const TagLib::ByteVector& picture, bool is_front) {
        if (picture_extension(picture.data(), picture.size())[0] == '\0') return;
        if (bytes.isEmpty() || (is_front && !front)) {
            bytes = picture;
            front = is_front;
        }
    }
};

void offer_id3v2(PictureChoice& choice, TagLib::ID3v2::Tag* tag) {
    if (!tag) return;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        const auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture)
            choice.offer(picture->picture(), picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    }
}

void offer_flac(PictureChoice& choice, const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    for (TagLib::FLAC::Picture* picture : pictures)
        choice.offer(picture->data(), picture->type() == TagLib::FLAC::Picture::FrontCover);
}

void offer_xiph(PictureChoice& choice, TagLib::Ogg::XiphComment* comment) {
    if (comment) offer_flac(choice, comment->pictureList());
}

// The file at `path` as TagLib reads it; null when it is no regular file or cannot be opened.
// A name is looked up once: opened without waiting (a pipe or a device named like music would
// otherwise hold the show until something wrote to it), then judged by what was opened, so a
// name swapped for a pipe after it was checked is still never read.
struct OpenedTrack {
#ifndef _WIN32
    std::unique_ptr<TagLib::FileStream> stream;
#endif
    std::unique_ptr<TagLib::FileRef> file;
};
OpenedTrack open_track(const char* path) {
    OpenedTrack opened;
#ifdef _WIN32
    // By its UTF-16 name, which reaches names beyond the system's code page.
    const std::wstring wide = wide_name(path);
    if (wide.empty()) return opened;
    opened.file = std::make_unique<TagLib::FileRef>(wide.c_str(), false);
#else
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return opened;
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        return opened;
    }
    opened.stream = std::make_unique<TagLib::FileStream>(descriptor, true);  // closes it
    if (!opened.stream->isOpen()) return opened;
    // The file's type is told from its content: the stream has no name to take it from.
    opened.file = std::make_unique<TagLib::FileRef>(opened.stream.get(), false);
#endif
    if (opened.file->isNull()) opened.file.reset();
    return opened;
}

}  // namespace

TrackTags read_track_tags(const char* path) {
    keep_quiet();
    TrackTags tags;
    const OpenedTrack opened = open_track(path);
    if (!opened.file || !opened.file->tag()) return tags;
    const TagLib::FileRef& file = *opened.file;
    tags.artist = trimmed_utf8(file.tag()->artist());
    tags.title = trimmed_utf8(file.tag()->title());
    tags.album = trimmed_utf8(file.tag()->album());
    const TagLib::PropertyMap properties = file.file()->properties();
    const auto artists = properties.find("ARTIST");
    if (artists != properties.end())
        for (const TagLib::String& value : artists->second) {
            std::string artist = trimmed_utf8(value);
            if (!artist.empty()) tags.artists.push_back(artist);
        }
    if (tags.artists.empty() && !tags.artist.empty()) tags.artists.push_back(tags.artist);
    return tags;
}

std::vector<unsigned char> read_track_picture(const char* path) {
    keep_quiet();
    const OpenedTrack track = open_track(path);
    if (!track.file) return {};
    TagLib::File* opened = track.file->file();
    PictureChoice choice;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(opened)) {
        offer_id3v2(choice, mpeg->ID3v2Tag(false));
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(opened)) {
        if (wav->hasID3v2Tag()) offer_id3v2(choice, wav->ID3v2Tag());
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(opened)) {
        if (aiff->hasID3v2Tag()) offer_id3v2(choice, aiff->tag());
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(opened)) {
        offer_flac(choice, flac->pictureList());
        if (flac->hasXiphComment()) offer_xiph(choice, flac->xiphComment(false));
        if (flac->hasID3v2Tag()) offer_id3v2(choice, flac->ID3v2Tag(false));
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(opened)) {
        offer_xiph(choice, vorbis->tag());
    } else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(opened)) {
        offer_xiph(choice, opus->tag());
    } else if (auto* ogg_flac = dynamic_cast<TagLib::Ogg::FLAC::File*>(opened)) {
        offer_xiph(choice, ogg_flac->tag());
    } else if (auto* speex = dynamic_cast<TagLib::Ogg::Speex::File*>(opened)) {
        offer_xiph(choice, speex->tag());
    }
    return std::vector<unsigned char>(choice.bytes.begin(), choice.bytes.end());
}

const char* picture_extension(const void* bytes, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    auto starts = [&](const char* magic, std::size_t at = 0) {
        const std::size_t length = std::strlen(magic);
        return size >= at + length && std::memcmp(b + at, magic, length) == 0;
    };
    if (starts("\xFF\xD8\xFF")) return "jpg";
    if (starts("\x89PNG\r\n\x1A\n")) return "png";
    if (starts("GIF87a") || starts("GIF89a")) return "gif";
    if (starts("RIFF") && starts("WEBP", 8)) return "webp";
    if (starts("BM") && size > 26) return "bmp";
    return "";
}
