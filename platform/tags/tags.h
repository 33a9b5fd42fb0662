// The tags of an audio file: the artist and title that make a playlist's titles, the artists,
// album and picture that the desktop's media controls show. Windows has no call of its own for
// this; implemented in platform/tags/tags.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TrackTags {
    std::string artist;  // UTF-8; empty when the file names none (several artists joined in one)
    std::string title;   // UTF-8; empty when the file names none
    std::vector<std::string> artists;  // UTF-8, each artist the file names, in its order; none empty
    std::string album;   // UTF-8; empty when the file names none
};

// The tags of the file at `path` (ID3, Vorbis comments, FLAC, RIFF INFO, AIFF, Opus). Every
// field empty when the file has no such tags, is not audio or cannot be read; never says
// anything on standard error (a file that cannot be played is reported when it is played).
TrackTags read_track_tags(const char* path);

// The picture embedded in the file at `path`, its bytes as they are stored there: the front
// cover, else the first picture (ID3v2 APIC frames of MP3, WAV and AIFF files; FLAC picture
// blocks; METADATA_BLOCK_PICTURE comments of Ogg Vorbis, Opus and Ogg FLAC). Only a JPEG, PNG,
// GIF, BMP or WebP picture counts (told by its first bytes, whatever the tag says). Empty when
// there is none or the file cannot be read; never says anything on standard error.
std::vector<unsigned char> read_track_picture(const char* path);

// The usual file name extension of a picture told by its first bytes ("jpg", "png", "gif",
// "bmp", "webp"); "" when it is none of these.
const char* picture_extension(const void* bytes, std::size_t size);
