// The video file: frames read back from the render surface through pixel buffer objects, and on
// a thread of its own converted (libswscale), encoded as H.264 (libx264 through libavcodec) with
// the sound track as AAC, and written as MP4 (libavformat) with its index at the front, so it
// plays while it downloads.
// Implements: open_video_file, add_video_frame, close_video_file, abandon_video_file.
// The drawing thread and the encoder meet only at a short queue of read-back frames, which the
// encoder converts straight from the mapped pixel buffers (no copy of its own): the drawing
// thread waits when the encoder still holds the buffer it wants to read into, and the encoder
// when nothing is read back yet.
// The encoder's settings are fixed (preset, two threads), so the same frames give the same file,
// byte for byte, on any machine with these libraries.
// The file is written under a temporary name beside the one asked for and renamed at the end, so
// an interrupted or failed job leaves nothing, and an existing file is replaced only by a
// complete one.
// Approximations:
// - The surface is scaled to the video's size with its shape kept (bicubic), not drawn at it.
// - The sound track is the samples as the output would play them, at 44100 Hz stereo, cut or
//   padded with silence to the video's length; AAC's own priming is marked in the file's edit
//   list, as every MP4 writer does.
#include "platform/video/video.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int sound_rate = 44100;
constexpr int sound_channels = 2;
constexpr std::size_t read_backs_in_flight = 2;  // read backs started and not yet mapped
constexpr std::size_t pixel_buffer_count = 4;    // those, and the mapped ones the encoder holds
constexpr int sound_bit_rate = 192000;
// x264's own thread count, fixed: its output depends on it, and a machine's core count must
// not change the file. Two keep it busy beside the drawing on two cores.
constexpr int encoder_threads = 2;

struct VideoFile {
    VideoRequest request;
    std::string temporary_path;            // where it is written until complete
    int surface_width = 0;                 // the render surface, read back whole
    int surface_height = 0;
    int picture_x = 0, picture_y = 0;      // where the surface lands in the video
    int picture_width = 0, picture_height = 0;

    // Drawing thread (the mapped memory is read by the encoder until it gives the frame back).
    GLuint pixel_buffers[pixel_buffer_count] = {};
    const std::uint8_t* mapped[pixel_buffer_count] = {};  // null while not mapped
    std::size_t frames_read = 0;           // frames whose read back has been started
    std::size_t frames_handed = 0;         // frames mapped and handed to the encoder

    // Encoder thread (and the drawing thread before it starts and after it ends).
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound_block = nullptr;
    AVPacket* packet = nullptr;
    std::size_t sound_done = 0;            // frames of sound encoded
    std::thread thread;

    // Under `lock`.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<const std::uint8_t*> waiting;  // mapped frames for the encoder, oldest first
    std::size_t frames_encoded = 0;        // frames the encoder has given back
    bool ending = false;                   // no more frames come
    std::string failure;                   // why the file cannot be written ("" while it can)
};
VideoFile* file = nullptr;

std::string libav_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Encoder thread: every packet `codec` has ready, written to the file. Negative on failure.
int write_packets(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        int result = avcodec_receive_packet(codec, file->packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
        if (result < 0) return result;
        // A picture lasts one frame; the encoder leaves that unsaid, and without it the video's
        // last frame would have no length in the file.
        if (codec == file->video && file->packet->duration == 0) file->packet->duration = 1;
        av_packet_rescale_ts(file->packet, codec->time_base, stream->time_base);
        file->packet->stream_index = stream->index;
        result = av_interleaved_write_frame(file->format, file->packet);
        if (result < 0) return result;
    }
}

// Encoder thread: sound up to `until` frames in the encoder's blocks; a shorter last block only
// at the video's end (`last`).
int encode_sound(std::size_t until, bool last) {
    const std::size_t block = std::size_t(file->audio->frame_size);
    while (file->sound_done < until && (until - file->sound_done >= block || last)) {
        const std::size_t count = std::min(block, until - file->sound_done);
        int result = av_frame_make_writable(file->sound_block);
        if (result < 0) return result;
        file->sound_block->nb_samples = int(count);
        float* left = reinterpret_cast<float*>(file->sound_block->data[0]);
        float* right = reinterpret_cast<float*>(file->sound_block->data[1]);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = file->sound_done + i;
            const bool sounding = at < file->request.sound_frames;
            left[i] = sounding ? file->request.sound[at * sound_channels] : 0.0f;
            right[i] = sounding ? file->request.sound[at * sound_channels + 1] : 0.0f;
        }
        file->sound_block->pts = std::int64_t(file->sound_done);
        file->sound_done += count;
        result = avcodec_send_frame(file->audio, file->sound_block);
        if (result >= 0) result = write_packets(file->audio, file->audio_stream);
        if (result < 0) return result;
    }
    return 0;
}

// Frames of sound that play until the end of the first `frames` video frames.
std::size_t sound_until(std::uint64_t frames) {
    return std::size_t(frames * sound_rate / std::uint64_t(file->request.frames_per_second));
}

// Encoder thread: one frame as read back (RGBA, bottom row first) into the video, with the sound
// that plays until its end.
int encode_frame(const std::uint8_t* pixels, std::int64_t number) {
    int result = av_frame_make_writable(file->picture);
    if (result < 0) return result;
    AVFrame* p = file->picture;
    if (file->picture_width != file->request.width || file->picture_height != file->request.height) {
        std::memset(p->data[0], 16, std::size_t(p->linesize[0]) * file->request.height);
        std::memset(p->data[1], 128, std::size_t(p->linesize[1]) * (file->request.height / 2));
        std::memset(p->data[2], 128, std::size_t(p->linesize[2]) * (file->request.height / 2));
    }
    // Read from the top row down: the last row first, with a negative stride.
    const int stride = file->surface_width * 4;
    const std::uint8_t* source[1] = {pixels + std::size_t(stride) * (file->surface_height - 1)};
    const int source_strides[1] = {-stride};
    std::uint8_t* target[3] = {
        p->data[0] + p->linesize[0] * file->picture_y + file->picture_x,
        p->data[1] + p->linesize[1] * (file->picture_y / 2) + file->picture_x / 2,
        p->data[2] + p->linesize[2] * (file->picture_y / 2) + file->picture_x / 2};
    sws_scale(file->scaler, source, source_strides, 0, file->surface_height, target, p->linesize);
    p->pts = number;
    result = avcodec_send_frame(file->video, p);
    if (result >= 0) result = write_packets(file->video, file->video_stream);
    if (result < 0) return result;
    return encode_sound(sound_until(std::uint64_t(number) + 1), false);
}

// Encoder thread: frames as they come, until the last, then both encoders drained.
void run_encoder() {
    std::int64_t number = 0;
    for (;;) {
        const std::uint8_t* pixels = nullptr;
        {
            std::unique_lock<std::mutex> guard(file->lock);
            file->changed.wait(guard, [] { return !file->waiting.empty() || file->ending; });
            if (file->waiting.empty()) break;
            pixels = file->waiting.front();
            file->waiting.pop_front();
        }
        int result = encode_frame(pixels, number++);
        std::lock_guard<std::mutex> guard(file->lock);
        ++file->frames_encoded;
        file->changed.notify_all();
        if (result < 0) {
            file->failure = libav_error(result);
            return;
        }
    }
    int result = encode_sound(sound_until(std::uint64_t(number)), true);
    if (result >= 0) result = avcodec_send_frame(file->video, nullptr);
    if (result >= 0) result = write_packets(file->video, file->video_stream);
    if (result >= 0) result = avcodec_send_frame(file->audio, nullptr);
    if (result >= 0) result = write_packets(file->audio, file->audio_stream);
    if (result < 0) {
        std::lock_guard<std::mutex> guard(file->lock);
        file->failure = libav_error(result);
    }
}

void free_file() {
    if (!file) return;
    for (std::size_t i = 0; i < pixel_buffer_count; ++i) {
        if (!file->pixel_buffers[i]) continue;
        if (file->mapped[i]) {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, file->pixel_buffers[i]);
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        }
        glDeleteBuffers(1, &file->pixel_buffers[i]);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    sws_freeContext(file->scaler);
    av_frame_free(&file->picture);
    av_frame_free(&file->sound_block);
    av_packet_free(&file->packet);
    avcodec_free_context(&file->video);
    avcodec_free_context(&file->audio);
    if (file->format) {
        avio_closep(&file->format->pb);
        avformat_free_context(file->format);
    }
    delete file;
    file = nullptr;
}

bool refuse(std::string* why, const std::string& reason) {
    *why = reason;
    abandon_video_file();
    return false;
}

// The surface's place in the video: as large as fits with its shape kept, centred; even
// numbers throughout, as the video's halved colour planes need.
void fit_picture() {
    const int w = file->request.width, h = file->request.height;
    int pw = w, ph = int(std::int64_t(w) * file->surface_height / file->surface_width) & ~1;
    if (ph > h) {
        ph = h;
        pw = int(std::int64_t(h) * file->surface_width / file->surface_height) & ~1;
    }
    file->picture_width = pw;
    file->picture_height = ph;
    file->picture_x = ((w - pw) / 2) & ~1;
    file->picture_y = ((h - ph) / 2) & ~1;
}

AVCodecContext* open_encoder(AVCodecID id, std::string* why) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) {
        *why = std::string("this FFmpeg has no ") + avcodec_get_name(id) + " encoder";
        return nullptr;
    }
    return avcodec_alloc_context3(codec);
}

}  // namespace

bool open_video_file(const VideoRequest& request, std::string* why) {
    abandon_video_file();
    // The libraries' own notes (the encoder's settings and statistics) are not for the user;
    // their errors come back as results and are said by the caller.
    av_log_set_level(AV_LOG_QUIET);
    file = new VideoFile;
    file->request = request;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    file->surface_width = viewport[2];
    file->surface_height = viewport[3];
    fit_picture();
    const int fps = request.frames_per_second;

    const AVOutputFormat* container = av_guess_format(nullptr, request.path.c_str(), nullptr);
    if (!container) return refuse(why, "the kind of video cannot be told from its name (end it in .mp4)");
    // Beside the file asked for, so that the rename at the end stays on one file system.
    const std::size_t slash = request.path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : request.path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? request.path : request.path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return refuse(why, std::strerror(errno));
    // mkstemp keeps it to its owner; the video is made as any new file is.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    close(descriptor);
    file->temporary_path = temporary.data();

    int result = avformat_alloc_output_context2(&file->format, container, nullptr, file->temporary_path.c_str());
    if (result < 0) return refuse(why, libav_error(result));

    file->video = open_encoder(AV_CODEC_ID_H264, why);
    if (!file->video) return refuse(why, *why);
    file->video->width = request.width;
    file->video->height = request.height;
    file->video->time_base = AVRational{1, fps};
    file->video->framerate = AVRational{fps, 1};
    file->video->pix_fmt = AV_PIX_FMT_YUV420P;
    file->video->gop_size = fps * 2;
    av_opt_set(file->video->priv_data, "preset", "veryfast", 0);
    av_opt_set_int(file->video->priv_data, "crf", request.quality, 0);
    file->video->thread_count = encoder_threads;
    if (container->flags & AVFMT_GLOBALHEADER) file->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(file->video, nullptr, nullptr);
    if (result < 0) return refuse(why, "the H.264 encoder refuses the video: " + libav_error(result));

    file->audio = open_encoder(AV_CODEC_ID_AAC, why);
    if (!file->audio) return refuse(why, *why);
    file->audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    file->audio->sample_rate = sound_rate;
    av_channel_layout_default(&file->audio->ch_layout, sound_channels);
    file->audio->bit_rate = sound_bit_rate;
    file->audio->time_base = AVRational{1, sound_rate};
    if (container->flags & AVFMT_GLOBALHEADER) file->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(file->audio, nullptr, nullptr);
    if (result < 0) return refuse(why, "the AAC encoder refuses the sound: " + libav_error(result));

    file->video_stream = avformat_new_stream(file->format, nullptr);
    file->audio_stream = avformat_new_stream(file->format, nullptr);
    if (!file->video_stream || !file->audio_stream) return refuse(why, "out of memory");
    file->video_stream->time_base = file->video->time_base;
    file->audio_stream->time_base = file->audio->time_base;
    avcodec_parameters_from_context(file->video_stream->codecpar, file->video);
    avcodec_parameters_from_context(file->audio_stream->codecpar, file->audio);

    file->picture = av_frame_alloc();
    file->sound_block = av_frame_alloc();
    file->packet = av_packet_alloc();
    if (!file->picture || !file->sound_block || !file->packet) return refuse(why, "out of memory");
    file->picture->format = AV_PIX_FMT_YUV420P;
    file->picture->width = request.width;
    file->picture->height = request.height;
    file->sound_block->format = AV_SAMPLE_FMT_FLTP;
    file->sound_block->sample_rate = sound_rate;
    av_channel_layout_default(&file->sound_block->ch_layout, sound_channels);
    file->sound_block->nb_samples = file->audio->frame_size;
    if (av_frame_get_buffer(file->picture, 0) < 0 || av_frame_get_buffer(file->sound_block, 0) < 0)
        return refuse(why, "out of memory");
    const bool same_size = file->picture_width == file->surface_width && file->picture_height == file->surface_height;
    file->scaler = sws_getContext(file->surface_width, file->surface_height, AV_PIX_FMT_RGBA, file->picture_width,
                                  file->picture_height, AV_PIX_FMT_YUV420P, same_size ? SWS_POINT : SWS_BICUBIC,
                                  nullptr, nullptr, nullptr);
    if (!file->scaler) return refuse(why, "the picture cannot be converted to the video's size");

    result = avio_open(&file->format->pb, file->temporary_path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) return refuse(why, libav_error(result));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    result = avformat_write_header(file->format, &options);
    av_dict_free(&options);
    if (result < 0) return refuse(why, libav_error(result));

    glGenBuffers(GLsizei(pixel_buffer_count), file->pixel_buffers);
    const GLsizeiptr bytes = GLsizeiptr(file->surface_width) * file->surface_height * 4;
    for (GLuint buffer : file->pixel_buffers) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    file->thread = std::thread(run_encoder);
    return true;
}

namespace {

// Drawing thread: the oldest read back in flight mapped and queued for the encoder, which reads
// the frame from the mapped memory. False when it cannot be mapped.
bool hand_over_oldest(std::string* why) {
    const std::size_t slot = file->frames_handed % pixel_buffer_count;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, file->pixel_buffers[slot]);
    file->mapped[slot] = static_cast<const std::uint8_t*>(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (!file->mapped[slot]) {
        *why = "the drawn frame cannot be read back";
        return false;
    }
    ++file->frames_handed;
    std::lock_guard<std::mutex> guard(file->lock);
    file->waiting.push_back(file->mapped[slot]);
    file->changed.notify_all();
    return true;
}

// Drawing thread: the buffer `slot` free to read into: the frame it held given back by the
// encoder, and unmapped. Waits for the encoder; false once it failed.
bool take_back(std::size_t slot, std::string* why) {
    if (!file->mapped[slot]) return true;
    const std::size_t held = file->frames_read - pixel_buffer_count;  // the frame in `slot`
    {
        std::unique_lock<std::mutex> guard(file->lock);
        file->changed.wait(guard, [held] { return file->frames_encoded > held || !file->failure.empty(); });
        if (!file->failure.empty()) {
            *why = file->failure;
            return false;
        }
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, file->pixel_buffers[slot]);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    file->mapped[slot] = nullptr;
    return true;
}

}  // namespace

bool add_video_frame(std::string* why) {
    if (file->frames_read - file->frames_handed == read_backs_in_flight && !hand_over_oldest(why)) return false;
    const std::size_t slot = file->frames_read % pixel_buffer_count;
    if (!take_back(slot, why)) return false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, file->pixel_buffers[slot]);
    glReadPixels(0, 0, file->surface_width, file->surface_height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ++file->frames_read;
    return true;
}

bool close_video_file(std::string* why) {
    while (file->frames_handed < file->frames_read)
        if (!hand_over_oldest(why)) return refuse(why, *why);
    {
        std::lock_guard<std::mutex> guard(file->lock);
        file->ending = true;
        file->changed.notify_all();
    }
    file->thread.join();
    if (!file->failure.empty()) return refuse(why, file->failure);
    int result = av_write_trailer(file->format);
    if (result >= 0) result = avio_closep(&file->format->pb);
    if (result < 0) return refuse(why, libav_error(result));
    if (std::rename(file->temporary_path.c_str(), file->request.path.c_str()) != 0)
        return refuse(why, std::strerror(errno));
    free_file();
    return true;
}

void abandon_video_file() {
    if (!file) return;
    if (file->thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(file->lock);
            file->ending = true;
            file->waiting.clear();
            file->changed.notify_all();
        }
        file->thread.join();
    }
    const std::string temporary = file->temporary_path;
    free_file();
    if (!temporary.empty()) std::remove(temporary.c_str());
}
