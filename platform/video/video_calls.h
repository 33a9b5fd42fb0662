// The video calls as the loadable video module hands them over: the platform's own table, shared
// by the module (platform/video/render_surface.cpp, video_file.cpp, video_module.cpp) and its
// loader (platform/video/video_loader.cpp). Nothing outside platform/video includes it.
#pragma once

#include "platform/video/video.h"

struct VideoCalls {
    bool (*open_render_surface)(int width, int height, std::string* why);
    void (*close_render_surface)();
    bool (*open_video_file)(const VideoRequest& request, std::string* why);
    bool (*add_video_frame)(std::string* why);
    bool (*close_video_file)(std::string* why);
    void (*abandon_video_file)();
};

// The one symbol the module shows: its table. Looked up by this name.
#define TAMVISK_VIDEO_CALLS "tamvisk_video_calls"
extern "C" __attribute__((visibility("default"))) const VideoCalls* tamvisk_video_calls();
