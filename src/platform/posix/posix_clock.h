#pragma once
// The clock on CLOCK_MONOTONIC; sleeps are accurate to the millisecond without a timer period.
#include "platform/clock.h"

namespace vantox {

class PosixClock : public Clock {
public:
    uint32_t now_ms() override;
    void sleep_ms(uint32_t ms) override;
    uint64_t sleep_ms_until_beat(uint32_t ms, ThreadSignal& wake, uint64_t seen) override;
    LocalTime local_time() override;
};

}  // namespace vantox
