// The artist and title an audio file's tags give, for the playlist's titles. Windows has no
// call of its own for this; implemented in platform/tags/tags.cpp.
#pragma once

#include <string>

struct TrackTags {
    std::string artist;  // UTF-8; empty when the file names none
    std::string title;   // UTF-8; empty when the file names none
};

// The tags of the file at `path` (ID3, Vorbis comments, FLAC, RIFF INFO, AIFF, Opus). Both
// fields empty when the file has no such tags, is not audio or cannot be read; never says
// anything on standard error (a file that cannot be played is reported when it is played).
TrackTags read_track_tags(const char* path);
