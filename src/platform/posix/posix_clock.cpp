/*
 * Supplies time from CLOCK_MONOTONIC, so changing the wall clock never moves now_ms() or a sleep;
 * only local_time reads the wall clock and the time zone.
 */
#include "platform/posix/posix_clock.h"

#include <sys/time.h>
#include <time.h>

#include <cerrno>

namespace vantox {

uint32_t PosixClock::now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The millisecond count is cut to 32 bits and wraps about every 49.7 days; differences taken
    // in unsigned arithmetic stay right across the wrap.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void PosixClock::sleep_ms(uint32_t ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // nanosleep writes the unslept time back into ts, so a signal resumes the remaining sleep
    // instead of restarting it.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// The signal waits on CLOCK_MONOTONIC too, so the time slept is the time now_ms() sees pass.
uint64_t PosixClock::sleep_ms_until_beat(uint32_t ms, ThreadSignal& wake, uint64_t seen) {
    return wake.wait_beat(seen, ms);
}

LocalTime PosixClock::local_time() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    time_t t = tv.tv_sec;
    tm parts{};
    localtime_r(&t, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
            parts.tm_sec,         int(tv.tv_usec / 1000), parts.tm_wday};
}

}  // namespace vantox
