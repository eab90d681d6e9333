// The sound thread's sleep between turns: a command queued meanwhile nudges it, which cuts the
// long idle sleep to the short one (never below it), once per nudge; a stop still ends any sleep.
// ctest label: threads
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/thread_signal.h"

namespace vantox {
namespace thread_signal_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Far longer than a cut sleep takes, even on a loaded machine: a sleep that lasts it was not
// cut. Short enough that a sleep left uncut fails the test rather than hanging the suite.
constexpr uint32_t kNeverMs = 5000;
constexpr auto kCut = std::chrono::milliseconds(kNeverMs - 1000);

TEST(ThreadSignalNudge, ANudgeDuringTheLongSleepEndsItAfterTheShortOne) {
    ThreadSignal s;
    bool woke = false;
    auto start = Clock::now();
    std::thread sleeper([&] { woke = s.wait_ms(kNeverMs, 1); });
    std::this_thread::sleep_for(milliseconds(5));
    s.nudge();
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_LT(Clock::now() - start, kCut);
}

TEST(ThreadSignalNudge, ANudgeBeforeTheSleepCutsItOnceAndKeepsTheShortSleep) {
    ThreadSignal s;
    s.nudge();
    auto start = Clock::now();
    EXPECT_TRUE(s.wait_ms(kNeverMs, 30));
    auto slept = Clock::now() - start;
    EXPECT_GE(slept, milliseconds(30));
    EXPECT_LT(slept, kCut);
    // Used up: the next sleep is whole.
    start = Clock::now();
    EXPECT_TRUE(s.wait_ms(40, 0));
    EXPECT_GE(Clock::now() - start, milliseconds(40));
}

TEST(ThreadSignalNudge, AStopEndsANudgedSleepAndTheWaitSaysSo) {
    ThreadSignal s;
    s.nudge();
    bool woke = true;
    std::thread sleeper([&] { woke = s.wait_ms(kNeverMs, kNeverMs - 1); });
    std::this_thread::sleep_for(milliseconds(5));
    s.request_stop();
    sleeper.join();
    EXPECT_FALSE(woke);
}

}  // namespace
}  // namespace thread_signal_test
}  // namespace vantox
