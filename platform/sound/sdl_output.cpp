// SDL's audio callback as an output (output.h): the default device, asked for by no name, so a
// sound server behind SDL may move the stream when its default changes (headphones plugged in).
// SDL converts to whatever the device really takes. What it has been given cannot be taken back.
#include "platform/sound/output.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace {

constexpr int rate = 44100;
constexpr int channels = 2;
// Frames per callback. A server behind SDL keeps about this much queued: 2048 frames, 46 ms,
// ride out most scheduling stalls of a busy desktop; what is queued (46 to 93 ms) plays out
// before a key is heard to act.
constexpr int buffer_frames = 2048;

struct SdlOutput {
    SDL_AudioDeviceID device = 0;  // caller's thread: the open device
    MixSource source{};            // set before the device runs, read by SDL's audio thread
};

SdlOutput sdl;

// SDL's audio thread.
void callback(void*, Uint8* bytes, int length) {
    sdl.source.mix(reinterpret_cast<float*>(bytes), length / int(sizeof(float) * channels));
}

bool open(const MixSource& source, const OutputNames&, std::string* why) {
    sdl.source = source;
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = channels;
    wanted.samples = buffer_frames;
    wanted.callback = callback;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device really takes.
    sdl.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!sdl.device) {
        *why = SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(sdl.device, 0);
    return true;
}

void close() {
    if (sdl.device) SDL_CloseAudioDevice(sdl.device);
    sdl.device = 0;
}

bool failed() {
    return sdl.device && SDL_GetAudioDeviceStatus(sdl.device) == SDL_AUDIO_STOPPED;
}

int queued_frames() {
    return 0;
}

}  // namespace

const Output sdl_output{open, close, failed, queued_frames, nullptr};

bool sdl_audio_start(const std::string& driver, const OutputNames& names, std::string* why) {
    if (!driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, names.application.c_str());
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, names.stream.c_str());
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, names.role.c_str());
    // SDL 2.26 gives the role to PipeWire only; PulseAudio's client library takes it from
    // PULSE_PROP, onto the client and so onto its streams. A value the user set is kept.
    const std::string role = "media.role=" + names.role;
    setenv("PULSE_PROP", role.c_str(), 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    *why = SDL_GetError();
    return false;
}

void sdl_audio_stop() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::string sdl_audio_driver() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver ? driver : "";
}

