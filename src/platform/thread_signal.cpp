/*
 * Guards the stop flag, the nudge flag and the beat count with one mutex, and wakes every waiter
 * on one condition variable at each stop, nudge and beat; each waiter rechecks its own predicate.
 */
#include "platform/thread_signal.h"

#include <chrono>

namespace vantox {

void ThreadSignal::request_stop() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
}

bool ThreadSignal::stop_requested() {
    std::lock_guard<std::mutex> g(mutex_);
    return stop_;
}

bool ThreadSignal::wait_ms(uint32_t ms) {
    std::unique_lock<std::mutex> g(mutex_);
    cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stop_; });
    return !stop_;
}

bool ThreadSignal::wait_ms(uint32_t ms, uint32_t nudged_ms) {
    std::unique_lock<std::mutex> g(mutex_);
    const auto start = std::chrono::steady_clock::now();
    // Example: with ms 1000 and nudged_ms 50, a nudge at 10 ms wakes this wait and the next one
    // sleeps on to 50 ms; a nudge at 200 ms finds that deadline passed and returns at once.
    cv_.wait_until(g, start + std::chrono::milliseconds(ms), [this] { return stop_ || nudged_; });
    if (nudged_ && nudged_ms < ms)
        cv_.wait_until(g, start + std::chrono::milliseconds(nudged_ms), [this] { return stop_; });
    // Cleared whether or not a nudge came, so one nudge shortens only one sleep.
    nudged_ = false;
    return !stop_;
}

void ThreadSignal::nudge() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        nudged_ = true;
    }
    cv_.notify_all();
}

void ThreadSignal::beat() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        ++beats_;
    }
    cv_.notify_all();
}

uint64_t ThreadSignal::beats() {
    std::lock_guard<std::mutex> g(mutex_);
    return beats_;
}

uint64_t ThreadSignal::wait_beat(uint64_t seen, uint32_t ms) {
    std::unique_lock<std::mutex> g(mutex_);
    cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return stop_ || beats_ > seen; });
    // On a timeout this may still equal seen.
    return beats_;
}

void ThreadSignal::reset() {
    std::lock_guard<std::mutex> g(mutex_);
    stop_ = false;
}

}  // namespace vantox
