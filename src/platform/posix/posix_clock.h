#pragma once
// The clock on CLOCK_MONOTONIC; sleeps are accurate to the millisecond without a timer period.
#include "platform/clock.h"

namespace vantox {

class PosixClock : public Clock {
public:
    uint32_t now_ms() override;
    void sleep_ms(uint32_t ms) override;
    LocalTime local_time() override;
};

}  // namespace vantox
