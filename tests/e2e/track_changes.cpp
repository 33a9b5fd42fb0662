// Changes track COUNT times, a third of a second apart, between two looping files, with the
// calls the player makes for a change by key (stop, free, start, open, play, told to the layer
// as one change), then stops.
// Every other change is made as on a loaded machine: right after the stop, a real-time thread
// on the caller's processor keeps the caller from running for 60 ms (where real-time
// scheduling is allowed and there is a second processor; otherwise it says so and goes on).
// Used by sound_server_e2e.sh, which records a sound server's monitor while it runs: on a
// server that takes its sound a piece at a time, each change is written over what it has
// queued, and the new track must follow the old one with no silence between.
// Usage: track_changes COUNT FIRST SECOND
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/sound/bass.h"

namespace {

// A real-time thread that spins for 60 ms on the processor it is sent to.
struct Crowd {
    std::mutex lock;
    std::condition_variable wake;
    bool due = false;
    std::atomic<bool> spinning{false};
    pthread_t thread{};

    bool start() {
        if (sysconf(_SC_NPROCESSORS_ONLN) < 2) return false;
        std::thread spinner([this] {
            for (;;) {
                {
                    std::unique_lock<std::mutex> guard(lock);
                    wake.wait(guard, [this] { return due; });
                    due = false;
                }
                spinning = true;
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
                while (std::chrono::steady_clock::now() < end) {
                }
            }
        });
        thread = spinner.native_handle();
        spinner.detach();
        const sched_param priority{1};
        return pthread_setschedparam(thread, SCHED_FIFO, &priority) == 0;
    }

    // Keeps the calling thread from running for 60 ms, from now: it waits for a processor, as
    // on a loaded machine, neither running nor asleep.
    void crowd_out_caller() {
        cpu_set_t here, before;
        CPU_ZERO(&here);
        CPU_SET(sched_getcpu(), &here);
        pthread_getaffinity_np(pthread_self(), sizeof before, &before);
        pthread_setaffinity_np(pthread_self(), sizeof here, &here);
        pthread_setaffinity_np(thread, sizeof here, &here);
        spinning = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            due = true;
        }
        wake.notify_one();
        while (!spinning) {  // it takes the processor from here on
        }
        pthread_setaffinity_np(pthread_self(), sizeof before, &before);
    }
};

}  // namespace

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
    Crowd& crowd = *new Crowd;  // its thread waits on it until the program ends
    const bool crowding = crowd.start();
    if (!crowding) std::fprintf(stderr, "track_changes: no real-time thread here; no change is made crowded out\n");
    HSTREAM stream = BASS_StreamCreateFile(FALSE, files[0], 0, 0, 0);
    if (!stream || !BASS_StreamPlay(stream, FALSE, BASS_SAMPLE_LOOP)) return 1;
    wait_ms(1000);
    for (int i = 1; i <= count; ++i) {
        begin_track_change();
        BASS_Stop();
        if (crowding && i % 2 == 0) crowd.crowd_out_caller();
        BASS_StreamFree(stream);
        BASS_Init(-1, 44100, 0, nullptr);
        BASS_Start();
        stream = BASS_StreamCreateFile(FALSE, files[i % 2], 0, 0, 0);
        if (!stream || !BASS_StreamPlay(stream, FALSE, BASS_SAMPLE_LOOP)) return 1;
        end_track_change();
        wait_ms(300 + i * 37 % 50);  // the changes fall at every point of the server's pieces
    }
    BASS_Stop();
    wait_ms(300);
    BASS_Free();
    return 0;
}
