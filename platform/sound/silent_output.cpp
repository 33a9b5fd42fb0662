// The silent output (output.h): no device; a thread of its own takes one buffer of the mix per
// buffer period, as a sound card would, and drops it. It stands in while no real output can be
// had, and is the output of choice wherever no device is wanted.
#include "platform/sound/output.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int channels = 2;
constexpr int buffer_frames = 2048;  // as SDL's output takes them

struct SilentOutput {
    std::mutex lock;
    std::condition_variable wake;
    bool quit = false;                 // under lock: the thread is to end
    std::thread thread;
};

SilentOutput silent;

void run(MixSource source) {
    std::vector<float> scratch(buffer_frames * channels);
    const auto period = std::chrono::microseconds(1000000LL * buffer_frames / rate);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        source.mix(scratch.data(), buffer_frames);
        next += period;
        auto now = std::chrono::steady_clock::now();
        if (now - next > 10 * period) next = now;  // after a long stall, do not rush to catch up
        std::unique_lock<std::mutex> guard(silent.lock);
        if (silent.wake.wait_until(guard, next, [] { return silent.quit; })) return;
    }
}

bool open(const MixSource& source, const OutputNames&, std::string*) {
    if (silent.thread.joinable()) return true;
    {
        std::lock_guard<std::mutex> guard(silent.lock);
        silent.quit = false;
    }
    silent.thread = std::thread(run, source);
    return true;
}

// Waits at most one buffer period.
void close() {
    if (!silent.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(silent.lock);
        silent.quit = true;
    }
    silent.wake.notify_all();
    silent.thread.join();
}

bool failed() {
    return false;
}

int queued_frames() {
    return 0;
}

}  // namespace

const Output silent_output{open, close, failed, queued_frames, nullptr};
