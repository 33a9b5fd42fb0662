// Pictures handed to the desktop's media controls as files: MPRIS names a track's art by a URI,
// so the server keeps a copy of each picture in the user's cache folder. Part of the desktop
// piece of the platform layer (platform/desktop/media_server.cpp); not for the program.
#pragma once

#include <cstddef>
#include <string>

// The folder the copies are kept in: "tamvisk" in $XDG_CACHE_HOME when that is an absolute path,
// else in ~/.cache. "" when neither can be told (no home folder).
std::string art_cache_folder();

// The file:// URI of an absolute path: every byte outside the unreserved set and "/" escaped.
std::string absolute_file_uri(const std::string& path);

// How many pictures the folder keeps: the ones used last.
constexpr int art_cache_kept = 8;

// The file:// URI of a copy of `picture` (JPEG, PNG, GIF, BMP or WebP bytes) in the cache folder,
// named "art-<hash of the bytes>.<extension>". Written once: a copy that is there already is only
// marked as used now. After writing one, the pictures beyond the art_cache_kept used last are
// removed. "" when the picture is of none of those kinds, or when the folder or the file cannot be
// made or written; the latter is said in one line ("tamvisk: desktop: ..."), once a run.
std::string cached_art_uri(const void* picture, std::size_t size);
