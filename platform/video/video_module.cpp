// The video module's one entry point: the table of its calls. The module
// (libtamvisk_video.so) holds the render surface and the video file, and alone links EGL and
// FFmpeg's libraries; the program loads it only to make a video (platform/video/video_loader.cpp).
// Implements: tamvisk_video_calls.
#include "platform/video/video_calls.h"

const VideoCalls* tamvisk_video_calls() {
    static const VideoCalls calls = {open_render_surface, close_render_surface, open_video_file,
                                     add_video_frame,     close_video_file,     abandon_video_file};
    return &calls;
}
