// Changes track COUNT times, a third of a second apart, between two looping files, with the
// calls the player makes for a change by key (stop, free, start, open, play), then stops.
// Used by sound_server_e2e.sh, which records a sound server's monitor while it runs: on a
// server that takes its sound a piece at a time, each change is written over what it has
// queued, and the new track must follow the old one with no silence between.
// Usage: track_changes COUNT FIRST SECOND
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/sound/bass.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: track_changes COUNT FIRST SECOND\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const char* files[2] = {argv[2], argv[3]};
    auto wait_ms = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    BASS_Init(-1, 44100, 0, nullptr);
    BASS_Start();
    HSTREAM stream = BASS_StreamCreateFile(FALSE, files[0], 0, 0, 0);
    if (!stream || !BASS_StreamPlay(stream, FALSE, BASS_SAMPLE_LOOP)) return 1;
    wait_ms(1000);
    for (int i = 1; i <= count; ++i) {
        BASS_Stop();
        BASS_StreamFree(stream);
        BASS_Init(-1, 44100, 0, nullptr);
        BASS_Start();
        stream = BASS_StreamCreateFile(FALSE, files[i % 2], 0, 0, 0);
        if (!stream || !BASS_StreamPlay(stream, FALSE, BASS_SAMPLE_LOOP)) return 1;
        wait_ms(300 + i * 37 % 50);  // the changes fall at every point of the server's pieces
    }
    BASS_Stop();
    wait_ms(300);
    BASS_Free();
    return 0;
}
