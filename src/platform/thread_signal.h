#pragma once
// A thread's pacing and stop request in one: the thread sleeps in wait_ms() and wakes at once
// when stop is requested; others can wait (with a time limit) for the thread's next beat. The
// times are the host's real time: the engine's own clock, which tests set, is not touched.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vantox {

class ThreadSignal {
public:
    void request_stop();
    bool stop_requested();
    // Sleeps up to ms, or less when stop is requested; false once it is.
    bool wait_ms(uint32_t ms);
    // The same, but a nudge (before or during the sleep) shortens it to nudged_ms from its start.
    bool wait_ms(uint32_t ms, uint32_t nudged_ms);
    // Tells the thread there is work: its next or current nudgeable sleep is cut short.
    void nudge();
    // Counts one beat of the thread and wakes those waiting for it.
    void beat();
    uint64_t beats();
    // Waits until the beat count passes seen, stop is requested, or ms pass; the beat count.
    uint64_t wait_beat(uint64_t seen, uint32_t ms);
    // Clears the stop request for a new start.
    void reset();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    bool nudged_ = false;
    uint64_t beats_ = 0;
};

}  // namespace vantox
