// The video calls of the program's side: each is the loadable video module's, loaded at the
// first open_render_surface. The module alone links EGL and FFmpeg's libraries, so the program
// that only plays loads none of them (nor what they load at start-up: libavcodec brings JPEG XL
// and Highway, whose start-up code memcheck cannot run).
// Implements: open_render_surface, close_render_surface, open_video_file, add_video_frame,
// close_video_file, abandon_video_file.
// The module is looked for beside the executable (the build folder), then in ../lib/tamvisk/
// from it (an installed program); the first that loads is used.
#include "platform/video/video_calls.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

constexpr const char* module_name = "libtamvisk_video.so";
const VideoCalls* calls = nullptr;

// The folder of the running executable, with its closing "/".
std::string executable_folder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    const std::string exe(path, std::size_t(length));
    return exe.substr(0, exe.rfind('/') + 1);
}

bool load_module(std::string* why) {
    if (calls) return true;
    const std::string folder = executable_folder();
    std::string problem;
    for (const std::string& place : {folder + module_name, folder + "../lib/tamvisk/" + module_name}) {
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (problem.empty()) problem = dlerror();
            continue;
        }
        auto table = reinterpret_cast<const VideoCalls* (*)()>(dlsym(module, TAMVISK_VIDEO_CALLS));
        if (table) {
            calls = table();
            return true;
        }
        problem = place + " is not the video module";
        dlclose(module);
    }
    *why = "the video module cannot be loaded: " + problem;
    return false;
}

}  // namespace

bool open_render_surface(int width, int height, std::string* why) {
    return load_module(why) && calls->open_render_surface(width, height, why);
}
void close_render_surface() {
    if (calls) calls->close_render_surface();
}
bool open_video_file(const VideoRequest& request, std::string* why) {
    return load_module(why) && calls->open_video_file(request, why);
}
bool add_video_frame(std::string* why) { return calls->add_video_frame(why); }
bool close_video_file(std::string* why) { return calls->close_video_file(why); }
void abandon_video_file() {
    if (calls) calls->abandon_video_file();
}
