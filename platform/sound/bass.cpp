// The audio-library subset of bass.h, each call a few lines over the layer's four parts: the
// decoder (decoder.h: files into rings), the mixer (mixer.h: rings into the output's frames),
// the outputs (output.h: a sound server's own stream, SDL's callback, a silent one) and the
// spectrum (spectrum.h). Knows nothing of the program that calls it. Units: stream.h.
//
// Threads:
// - the caller's thread (every BASS_ function) opens files, edits the stream table and keeps the
//   output: it closes a real output that has been halted and silent for a while, notices one that
//   went away and tries to open one again once a second (from the per-frame position query);
// - the decoder thread reads files and resamples ahead into each stream's ring, and closes the
//   files of freed streams once they have faded out;
// - the output's thread (the sound server's writer, SDL's audio callback, or the silent output's
//   own) mixes, and for the sound server takes its last mixes back when the mix changes.
// One mutex, `lock`, guards the mixer, the streams' shared fields and the decoder's records. It
// is held only for a mix, for copying a spectrum's frames and for updating counters, never
// across file input or the decoder's copy into a ring: the output runs at a high priority, and
// a thread of ordinary priority that the machine interrupts while it holds the lock would make
// it wait.
//
// Approximations forced by the platform:
// - "heard" in bass.h means handed to the output: positions run ahead of the sound by what the
//   output holds (a sound server's queue, up to 200 ms; SDL's buffer, 2048 frames, 46 to 93 ms).
//   The spectrum leaves out what a sound server still queues, so the picture moves with the
//   sound. A halt takes the 220 frames of its fade first.
// - A paused or stopped output is closed once its fade has been heard (not SDL's disk or dummy
//   driver, whose recordings are kept whole): the sound server sees no stream and may let the
//   device idle; BASS_Start opens it again (a few milliseconds).
// - An output that went away is noticed when its connection fails or SDL reports it stopped,
//   or when it has not asked for sound for a second (a server that vanished unnoticed).
#include "platform/sound/bass.h"
#include "platform/sound/decoder.h"
#include "platform/sound/mixer.h"
#include "platform/sound/output.h"
#include "platform/sound/spectrum.h"
#include "platform/report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// An output that has not asked for audio for this long, or that reports itself gone, is lost.
constexpr auto output_stall = std::chrono::milliseconds(1000);
// Between two tries to open an output after it was lost, or when none could be opened.
constexpr auto reopen_interval = std::chrono::milliseconds(1000);
// Halted and silent for this long (the device's buffer heard out), a real output is closed so
// that the sound server may let the device idle; BASS_Start opens it again.
constexpr auto idle_close = std::chrono::milliseconds(250);
constexpr DWORD no_value = 0xFFFFFFFF;
constexpr QWORD no_length = ~QWORD(0);
constexpr QWORD bytes_per_channel_frame = 4;  // what BASS_POS_BYTE counts: 16-bit stereo

struct SoundLayer {
    std::mutex lock;                        // guards the fields marked "under lock", here and in
                                            // the mixer, the decoder and the streams
    Mixer mixer;                            // under lock
    Decoder decoder;                        // its thread and its records of damaged files
    Clock::time_point last_mix;             // under lock: the output's last call
    Clock::time_point last_audible;         // under lock: the last mix that held a stream's sound

    // Caller's thread only.
    bool open = false;                      // BASS_Init has opened an output
    const Output* output = nullptr;         // the output that mixes (the silent one too), or none
    bool idle_closed = false;               // the real output is closed while nothing plays
    bool output_lost = false;               // the output went away; the silent one stands in
    bool device_is_recording = false;       // SDL's disk or dummy driver: never closed when idle
    std::string driver;                     // the route that last opened an output ("pulseaudio"
                                            // or an SDL audio driver)
    Clock::time_point last_try;             // when an output was last tried
    int change_depth = 0;                   // begin_track_change calls not yet ended
    bool change_pending = false;            // the mix changed within the change of track
    HSTREAM last_handle = 0;
    std::uint64_t last_serial = 0;
    std::set<std::string> reported_files;   // files whose failure has been said already
    OutputNames names{"Tamvisk", "Tamvisk", "music"};  // what the desktop shows for the output
};

// Never destroyed: the output and decoder threads may still run while static objects are torn
// down at exit; close_at_exit stops them first.
SoundLayer& layer() {
    static SoundLayer* state = [] {
        auto* L = new SoundLayer;
        L->decoder.lock = &L->lock;
        return L;
    }();
    return *state;
}

// --- What the output's and the decoder's threads call ----------------------------------------

// Output thread, takes the lock: the next `frames` frames of the mix.
void mix_output(float* out, int frames) {
    SoundLayer& L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        const auto now = Clock::now();
        L.last_mix = now;
        mix(L.mixer, out, frames);
        if (L.mixer.audible) L.last_audible = now;
    }
    // The decoder thread also closes the files of streams that have faded out.
    L.decoder.wake.notify_one();
}

// Output thread, takes the lock.
bool output_streams_ready(int frames) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    return streams_ready(L.mixer, frames);
}

// Output thread, takes the lock.
int output_take_back(int frames) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    return take_back(L.mixer, frames);
}

const MixSource mix_source{mix_output, output_streams_ready, output_take_back};

// Decoder thread, under lock: every stream in the table, and the freed ones done fading. A freed
// stream still fading is decoded on too: freed before the decoder had got far ahead, it would
// otherwise run dry while it lingers, stay at its level for ever and keep its file open.
void decoder_work(StreamList& streams, StreamList& closing) {
    SoundLayer& L = layer();
    collect_faded(L.mixer, closing);
    for (auto& [handle, stream] : L.mixer.streams) streams.push_back(stream);
    for (auto& stream : L.mixer.departing) streams.push_back(stream);
}

// --- The output, kept open on the caller's thread --------------------------------------------


bool real_output_open() {
    const SoundLayer& L = layer();
    return L.output && L.output != &silent_output;
}

// Caller's thread: `out` opened in place of the output that mixes now (the silent one ends).
bool open_as_output(const Output& out, std::string* why) {
    SoundLayer& L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        keep_mixes(L.mixer, out.rewrite != nullptr);
    }
    const bool opened = out.open(mix_source, L.names, why);
    {
        std::lock_guard<std::mutex> guard(L.lock);
        // The output asks for sound from now on; on a busy machine the opening alone may take
        // longer than an output is allowed to stay silent.
        L.last_mix = Clock::now();
        if (!opened) keep_mixes(L.mixer, false);
    }
    if (!opened) return false;
    if (L.output == &silent_output) silent_output.close();
    L.output = &out;
    L.idle_closed = false;
    return true;
}

#ifdef _WIN32

// Caller's thread: opens the default output and lets it play: Windows' own audio engine, the one
// route there.
bool open_output(bool, std::string* why) {
    SoundLayer& L = layer();
    L.last_try = Clock::now();
    if (!open_as_output(wasapi_output, why)) return false;
    L.driver = "wasapi";
    return true;
}

// What the outputs need before any opens, and after the last has closed: nothing on Windows.
bool start_audio(std::string*) {
    return true;
}
void stop_audio() {}

#else

// Caller's thread: opens the default output and lets it play. Where a PulseAudio server answers
// (PulseAudio, or PipeWire's service for it) and the user has not asked SDL for another driver,
// the layer's own stream on it; otherwise SDL's. `fresh`: SDL's audio driver is started anew
// first, since its connection to a sound server that went away stays dead; it is the driver that
// worked last (a user's SDL_AUDIODRIVER still wins), so a sound server's short absence never
// sends the show to another route to the sound card.
bool open_output(bool fresh, std::string* why) {
    SoundLayer& L = layer();
    L.last_try = Clock::now();
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    const std::string route = L.driver.empty() ? (asked ? asked : "") : L.driver;
    if (route.empty() || route == "pulseaudio") {
        if (open_as_output(pulse_output, why)) {
            L.driver = "pulseaudio";
            L.device_is_recording = false;
            return true;
        }
        if (!route.empty()) return false;  // the server that played before, or the one asked for
    }
    if (fresh) {
        sdl_audio_stop();
        if (!sdl_audio_start(L.driver, L.names, why)) return false;
    }
    if (!open_as_output(sdl_output, why)) return false;
    L.driver = sdl_audio_driver();
    L.device_is_recording = L.driver == "disk" || L.driver == "dummy";
    return true;
}

// What the outputs need before any opens, and after the last has closed: SDL's audio subsystem.
bool start_audio(std::string* why) {
    return sdl_audio_start("", layer().names, why);
}
void stop_audio() {
    sdl_audio_stop();
}

#endif

// Caller's thread: the silent output mixes, when nothing else does.
void start_silent_output() {
    SoundLayer& L = layer();
    if (L.output) return;
    std::string unused;
    silent_output.open(mix_source, L.names, &unused);
    L.output = &silent_output;
}

// Caller's thread: closes the output, whichever it is.
void close_output() {
    SoundLayer& L = layer();
    if (L.output) L.output->close();
    L.output = nullptr;
    std::lock_guard<std::mutex> guard(L.lock);
    keep_mixes(L.mixer, false);
}

// Caller's thread: the mix has changed; an output that holds its mixes mixes them again, so the
// change is heard at once, or at the end of the change of track it is part of.
void mix_changed() {
    SoundLayer& L = layer();
    if (L.change_depth > 0)
        L.change_pending = true;
    else if (L.output && L.output->rewrite)
        L.output->rewrite();
}

// Caller's thread: the output has gone away. The silent output stands in, so positions go on
// and the show with them, and an output is tried again every second.
void lose_output(const char* why) {
    SoundLayer& L = layer();
    report_problem("sound", "the sound output was lost (%s); the show goes on silently, and the "
                   "sound comes back once an output opens again (tried every second)", why);
    close_output();
    L.idle_closed = false;
    L.output_lost = true;
    start_silent_output();
}

// Caller's thread, once a frame (from the position query): notices an output that went away,
// tries to open one again at most once a second, and closes a real output that has been halted
// and silent long enough for its last sound to have been heard. Quick when nothing is due:
// a failed try costs a refused connection, a successful one the opening of a stream.
void tend_output() {
    SoundLayer& L = layer();
    if (!L.open) return;
    const auto now = Clock::now();
    bool running, audible;
    Clock::time_point last_mix, last_audible;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        running = L.mixer.running;
        audible = L.mixer.audible;
        last_mix = L.last_mix;
        last_audible = L.last_audible;
    }
    if (real_output_open()) {
        if (L.output->failed()) {
            lose_output("the device or its sound server went away");
        } else if (now - last_mix > output_stall) {
            lose_output("it stopped asking for sound");
        } else if (!running && !audible && !L.device_is_recording && now - last_audible > idle_close) {
            close_output();
            L.idle_closed = true;
        }
        return;
    }
    if (L.idle_closed || now - L.last_try < reopen_interval) return;
    std::string why;
    if (!open_output(true, &why)) return;
    report_problem("sound", L.output_lost ? "the sound output is back" : "a sound output has opened");
    L.output_lost = false;
}

// Ends the output's and the decoder's threads, for BASS_Free or the process's exit.
void close_at_exit() {
    SoundLayer& L = layer();
    if (L.output) L.output->close();
    L.output = nullptr;
    stop_decoder(L.decoder);
}

// Says why `path` cannot be played, once per file.
HSTREAM refuse_file(const std::string& path, const std::string& reason) {
    if (layer().reported_files.insert(path).second)
        report_problem("sound", "cannot play \"%s\": %s", printable(path).c_str(), reason.c_str());
    return 0;
}

// Under lock.
std::shared_ptr<Stream> find_stream(HSTREAM handle) {
    auto found = layer().mixer.streams.find(handle);
    return found == layer().mixer.streams.end() ? nullptr : found->second;
}

BOOL set_running(bool running) {
    SoundLayer& L = layer();
    if (!L.open) return FALSE;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.mixer.running = running;
    }
    mix_changed();
    return TRUE;
}

}  // namespace

// --- The library calls ---------------------------------------------------------------------

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND) {
    SoundLayer& L = layer();
    if (L.open) return TRUE;
    if (device != -1 || freq != DWORD(output_rate) || flags != 0) {
        report_problem("sound", "BASS_Init supports only the default device at 44100 Hz, no flags");
        return FALSE;
    }
    std::string why;
    const bool have_device = start_audio(&why) && open_output(false, &why);
    if (!have_device)
        report_problem("sound", "no audio output device could be opened (%s); playing into a silent output",
                       why.c_str());
    L.open = true;
    L.output_lost = false;
    L.decoder.collect = decoder_work;
    start_decoder(L.decoder);
    if (!have_device) start_silent_output();
    static bool close_registered = false;
    if (!close_registered) std::atexit(close_at_exit);
    close_registered = true;
    return TRUE;
}

BOOL BASS_Free() {
    SoundLayer& L = layer();
    if (!L.open) return FALSE;
    close_at_exit();
    std::map<HSTREAM, std::shared_ptr<Stream>> released;
    StreamList released_fading;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        released.swap(L.mixer.streams);
        released_fading.swap(L.mixer.departing);
        L.mixer.running = false;
        keep_mixes(L.mixer, false);
    }
    released.clear();  // the last owners: every file closes here, with no thread left to read it
    released_fading.clear();
    L.idle_closed = false;
    L.output_lost = false;
    L.open = false;
    stop_audio();
    return TRUE;
}

BOOL BASS_Start() {
    SoundLayer& L = layer();
    if (!L.open) return FALSE;
    if (L.idle_closed) {
        std::string why;
        if (!open_output(false, &why) && !open_output(true, &why)) lose_output(why.c_str());
    }
    return set_running(true);
}

BOOL BASS_Pause() {
    return set_running(false);
}

BOOL BASS_Stop() {
    return set_running(false);
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    SoundLayer& L = layer();
    if (mem || !file) return refuse_file("(memory)", "only files given by path can be played");
    std::string path = static_cast<const char*>(file);
    if (offset != 0 || length != 0 || flags != 0)
        return refuse_file(path, "only whole files, with no flags, can be played");
    if (!L.open) return refuse_file(path, "the output is not open (BASS_Init has not been called)");
    std::string why;
    std::shared_ptr<Stream> s = open_stream(L.decoder, path, &why);
    if (!s) return refuse_file(path, why);
    s->serial = ++L.last_serial;
    // The first frames are decoded here, a few milliseconds of file input, so that the stream can
    // be heard from the first output buffer after BASS_StreamPlay; for an output that gives its
    // mixes back, as many as it may take back (about 0.23 s).
    decode_first(L.decoder, *s, L.output && L.output->rewrite ? undo_frames : 0);
    HSTREAM handle;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        do handle = ++L.last_handle;
        while (handle == 0 || handle == no_value || L.mixer.streams.count(handle));
        L.mixer.streams[handle] = s;
    }
    L.decoder.wake.notify_one();
    return handle;
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL, DWORD flags) {
    SoundLayer& L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        std::shared_ptr<Stream> found = find_stream(handle);
        if (!found) return FALSE;
        play_stream(L.mixer, *found, (flags & BASS_SAMPLE_LOOP) != 0);
    }
    L.decoder.wake.notify_one();
    mix_changed();
    return TRUE;
}

BOOL queue_stream_after(HSTREAM next, HSTREAM current, DWORD flags) {
    std::lock_guard<std::mutex> guard(layer().lock);
    std::shared_ptr<Stream> queued = find_stream(next);
    std::shared_ptr<Stream> playing = find_stream(current);
    return queued && playing && queue_after(queued, *playing, (flags & BASS_SAMPLE_LOOP) != 0);
}

void name_sound_output(const char* application, const char* stream, const char* role) {
    layer().names = {application, stream, role};
}

void begin_track_change() {
    SoundLayer& L = layer();
    if (L.change_depth++ > 0) return;
    std::lock_guard<std::mutex> guard(L.lock);
    hold_mix(L.mixer);
}

void end_track_change() {
    SoundLayer& L = layer();
    if (L.change_depth == 0 || --L.change_depth > 0) return;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        release_mix(L.mixer);
    }
    if (!L.change_pending) return;
    L.change_pending = false;
    mix_changed();
}

BOOL BASS_StreamFree(HSTREAM handle) {
    SoundLayer& L = layer();
    std::shared_ptr<Stream> released;  // closed after the lock is let go (or by the decoder)
    bool departing = false;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        released = remove_stream(L.mixer, handle, &departing);
    }
    if (!released) return FALSE;
    if (departing) mix_changed();
    return TRUE;
}

DWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode) {
    SoundLayer& L = layer();
    if (mode == BASS_FILEPOS_CURRENT) tend_output();
    std::lock_guard<std::mutex> guard(L.lock);
    std::shared_ptr<Stream> found = find_stream(handle);
    if (!found) return no_value;
    Stream& s = *found;
    if (mode == BASS_FILEPOS_END) return DWORD(s.file_bytes);
    if (mode != BASS_FILEPOS_CURRENT) return no_value;
    if (s.pass_end_pending) {
        s.pass_end_pending = false;
        return DWORD(s.file_bytes);
    }
    if (s.pass_frames == 0) return DWORD(s.file_bytes);  // decoded to nothing: at its end
    unsigned __int128 offset = (unsigned __int128)s.mixed_in_pass * s.file_bytes / s.pass_frames;
    return DWORD(offset);
}

DWORD BASS_ChannelGetData(HSTREAM handle, void* buffer, DWORD length) {
    SoundLayer& L = layer();
    if (length != DWORD(BASS_DATA_FFT2048)) return no_value;
    float* magnitudes = static_cast<float*>(buffer);
    // An output's queue holds the newest frames mixed: they are not heard yet.
    const std::size_t queued =
        L.output ? std::min<std::size_t>(L.output->queued_frames(), tap_frames - fft_size) : 0;
    float frames[fft_size];
    std::size_t tapped;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        std::shared_ptr<Stream> found = find_stream(handle);
        if (!found) {
            std::fill(magnitudes, magnitudes + fft_bins, 0.0f);
            return no_value;
        }
        tapped = copy_tap(*found, queued, frames);
    }
    if (tapped == 0)
        std::fill(magnitudes, magnitudes + fft_bins, 0.0f);
    else
        spectrum_magnitudes(frames, magnitudes);
    return fft_bins * sizeof(float);
}

BOOL BASS_SetVolume(float volume) {
    SoundLayer& L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.mixer.volume = std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f);
    }
    mix_changed();
    return TRUE;
}

float BASS_GetVolume() {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    return L.mixer.volume;
}

DWORD BASS_ChannelIsActive(HSTREAM handle) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    std::shared_ptr<Stream> found = find_stream(handle);
    if (!found || !found->playing) return BASS_ACTIVE_STOPPED;
    return L.mixer.running ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_PAUSED;
}

QWORD BASS_ChannelGetLength(HSTREAM handle, DWORD mode) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    std::shared_ptr<Stream> found = find_stream(handle);
    if (!found || mode != BASS_POS_BYTE || !found->length_recorded) return no_length;
    return found->pass_frames * bytes_per_channel_frame;
}

QWORD BASS_ChannelGetPosition(HSTREAM handle, DWORD mode) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    std::shared_ptr<Stream> found = find_stream(handle);
    if (!found || mode != BASS_POS_BYTE) return no_length;
    return found->mixed_in_pass * bytes_per_channel_frame;
}

double BASS_ChannelBytes2Seconds(HSTREAM handle, QWORD bytes) {
    SoundLayer& L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    if (!find_stream(handle)) return -1.0;
    return double(bytes) / double(bytes_per_channel_frame) / output_rate;
}
