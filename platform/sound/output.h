// The outputs: where the mix goes, each in a file of its own behind one small interface.
// - pulse_output (pulse_output.cpp): a PulseAudio server's own playback stream (PipeWire's too),
//   filled far ahead and written over when the mix changes;
// - sdl_output (sdl_output.cpp): SDL2's audio callback, on whatever driver SDL picks;
// - wasapi_output (wasapi_output.cpp, Windows only): Windows' own audio engine, a shared stream on
//   the default device;
// - silent_output (silent_output.cpp): no device at all; consumes the mix at real-time pace, so
//   positions advance and the show runs.
// Each output is opened and closed on the caller's thread and mixes on a thread of its own. The
// layer (bass.cpp) chooses which one is open, and notices one that went away.
#pragma once

#include <string>

// What an output calls on its own thread; each takes the layer's lock.
struct MixSource {
    void (*mix)(float* out, int frames);   // the next frames of the mix (interleaved stereo)
    bool (*ready)(int frames);             // every playing stream has that many frames decoded
    int (*take_back)(int frames);          // undoes at most the last `frames` frames mixed, in
                                           // whole mixes; returns how many it undid
};

// The names the desktop's sound settings show for the program's sound.
struct OutputNames {
    std::string application;  // the program's name
    std::string stream;       // the stream's name
    std::string role;         // its media role ("music")
};

struct Output {
    // Caller's thread: opens the output and starts it mixing from `source`; false, with the
    // reason, when it cannot be had. Takes at most a second or two.
    bool (*open)(const MixSource& source, const OutputNames& names, std::string* why);
    // Caller's thread: ends its thread and closes it; what it still held is dropped.
    void (*close)();
    // Caller's thread: the open output went away (its device, its server or the connection).
    bool (*failed)();
    // Caller's thread: about how many frames mixed it holds that are not heard yet.
    int (*queued_frames)();
    // Caller's thread: the mix has changed; what the output holds beyond what it is about to
    // play is mixed again. Null for an output that cannot give back what it was given.
    void (*rewrite)();
};

extern const Output pulse_output;
extern const Output sdl_output;
extern const Output silent_output;
#ifdef _WIN32
extern const Output wasapi_output;
#endif

// SDL's audio, which sdl_output plays through (not on Windows). Caller's thread.
// Starts SDL's audio subsystem, on `driver` when it is not empty (else SDL's own choice or the
// user's SDL_AUDIODRIVER), with `names` for what its drivers tell a sound server; false with
// SDL's reason.
bool sdl_audio_start(const std::string& driver, const OutputNames& names, std::string* why);
void sdl_audio_stop();
// The driver SDL's audio runs on ("" when none).
std::string sdl_audio_driver();
