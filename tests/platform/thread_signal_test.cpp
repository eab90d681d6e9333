// The signal a worker thread sleeps on: wake and stop end a sleep, whether they come during it
// or before it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/thread_signal.h"

namespace vantox {
namespace {

// Far longer than the test's time limit: a wait that nothing ends hangs the test.
constexpr uint32_t kForever = 3'600'000;

TEST(ThreadSignal, WakeAndStopEndASleep) {
    ThreadSignal s;
    s.wake();
    EXPECT_TRUE(s.wait_ms(kForever));  // woken before it began
    std::atomic<bool> woken{false};
    std::thread sleeper([&] {
        EXPECT_TRUE(s.wait_ms(kForever));  // woken, asleep or not yet
        woken = true;
        EXPECT_FALSE(s.wait_ms(kForever));  // stopped
    });
    s.wake();
    while (!woken) std::this_thread::yield();
    s.request_stop();
    sleeper.join();
    EXPECT_FALSE(s.wait_ms(kForever));  // a stop holds for every later wait
}

}  // namespace
}  // namespace vantox
