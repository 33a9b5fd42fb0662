// Tags of audio files, over TagLib.
// Implements: read_track_tags.
// Approximations: the file's type is told by TagLib from its name's extension and content; of
// several values for a field, TagLib's joined form is given; leading and trailing blanks are
// dropped.
#include "platform/tags/tags.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>

namespace {

// TagLib's own complaints about damaged files would otherwise go to standard error.
struct QuietListener : TagLib::DebugListener {
    void printMessage(const TagLib::String&) override {}
};

std::string trimmed_utf8(const TagLib::String& value) {
    std::string text = value.to8Bit(true);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

TrackTags read_track_tags(const char* path) {
    static QuietListener quiet;
    TagLib::setDebugListener(&quiet);
    TrackTags tags;
    TagLib::FileRef file(path, false);
    if (file.isNull() || !file.tag()) return tags;
    tags.artist = trimmed_utf8(file.tag()->artist());
    tags.title = trimmed_utf8(file.tag()->title());
    return tags;
}
