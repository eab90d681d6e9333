#pragma once
// The millisecond clock the frame limiter paces by, the sleep it waits with, and the local date
// and time for log headers and the start time. The headless clock is set by tests.

#include <cstdint>

#include "platform/thread_signal.h"

namespace vantox {

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
    int day_of_week = 0;  // 0 Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock, wrapping at 2^32 like the system tick counter.
    virtual uint32_t now_ms() = 0;
    virtual void sleep_ms(uint32_t ms) = 0;
    // Sleeps like sleep_ms, but ends as soon as wake's beat count passes seen; the beat count
    // then. Here the whole time is slept; a clock that can wait on the signal ends early.
    virtual uint64_t sleep_ms_until_beat(uint32_t ms, ThreadSignal& wake, uint64_t /*seen*/) {
        sleep_ms(ms);
        return wake.beats();
    }
    virtual LocalTime local_time() = 0;
    // The timer period asked for at start and given back at shutdown; a no-op where sleeps are
    // accurate anyway.
    virtual void begin_timer_period() {}
    virtual void end_timer_period() {}
};

}  // namespace vantox
