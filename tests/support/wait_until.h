// Waits for a condition with a generous deadline, polling: tests on a shared machine never rely
// on a fixed sleep being long enough.
#pragma once

#include <chrono>
#include <thread>

template <typename Condition>
bool wait_until(Condition condition, double seconds = 30.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
