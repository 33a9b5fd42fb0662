// libFuzzer target: the audio layer opening each input as an audio file (SDL's dummy output).
// When the file opens it plays for a quarter of a second, restarted once half way, while the
// positions and spectra are taken as the player takes them after every frame: no crash, no hang
// (libFuzzer's -timeout), every position within 0 .. the file's length, the length the file's
// size, every spectrum value a finite non-negative number, and the stream freed at the end.
// Depends on platform/sound/bass.cpp with SDL2, libsndfile and FFTW.
#include "platform/sound/bass.h"
#include "fuzz/quiet_stderr.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr DWORD no_value = 0xFFFFFFFF;
constexpr int play_steps = 25;                       // samples taken per input
constexpr auto step = std::chrono::milliseconds(10);  // about one frame of the show

std::string folder;
std::string track;

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "sound_fuzz: %s\n", what);
    std::abort();
}

void remove_files() {
    unlink(track.c_str());
    rmdir(folder.c_str());
}

void check_stream(HSTREAM handle, DWORD size) {
    static float spectrum[1024];
    DWORD length = BASS_StreamGetFilePosition(handle, BASS_FILEPOS_END);
    require(length == size, "the length is not the file's size");
    for (int i = 0; i < play_steps; ++i) {
        if (i == play_steps / 2) require(BASS_StreamPlay(handle, FALSE, BASS_SAMPLE_LOOP), "no restart");
        std::this_thread::sleep_for(step);
        DWORD position = BASS_StreamGetFilePosition(handle, BASS_FILEPOS_CURRENT);
        require(position != no_value && position <= length, "a position outside 0 .. length");
        require(BASS_ChannelGetData(handle, spectrum, BASS_DATA_FFT2048) == sizeof spectrum,
                "no spectrum");
        for (float value : spectrum) require(std::isfinite(value) && value >= 0, "a spectrum value is not a magnitude");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tamvisk-sound-fuzz-XXXXXX";
    require(mkdtemp(pattern.data()) != nullptr, "cannot make a working folder");
    folder = pattern;
    track = folder + "/track";
    std::atexit(remove_files);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    require(BASS_Init(-1, 44100, 0, nullptr) && BASS_Start(), "the output does not open");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(track.c_str(), "wb");
    require(file != nullptr, "cannot write the track");
    require(std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0, "cannot write the track");

    // The layer says once why a file cannot be played; that line is not what is checked here.
    int saved = quiet_stderr();
    HSTREAM handle = BASS_StreamCreateFile(FALSE, track.c_str(), 0, 0, 0);
    restore_stderr(saved);
    if (handle == 0) return 0;
    require(BASS_StreamPlay(handle, FALSE, BASS_SAMPLE_LOOP), "an opened stream does not play");
    check_stream(handle, DWORD(size));
    require(BASS_StreamFree(handle), "the stream cannot be freed");
    require(BASS_StreamGetFilePosition(handle, BASS_FILEPOS_END) == no_value, "a freed stream answers");
    return 0;
}
