// A thread's owner: stop() asks and joins, and may be called again, after the body has ended,
// before anything started, or from the thread itself, without blocking or failing.
// ctest label: threads
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/owned_thread.h"

namespace vantox {
namespace owned_thread_test {
namespace {

TEST(OwnedThread, StopIsIdempotentWhateverTheThreadIsDoing) {
    OwnedThread never;
    never.stop();
    never.stop();
    EXPECT_FALSE(never.running());

    // A body that polls the flag ends on the request; one that ran to its end is only joined.
    OwnedThread polling;
    polling.start([&] {
        while (!polling.stop_requested()) {
        }
    });
    polling.stop();
    EXPECT_FALSE(polling.running());
    polling.stop();

    std::atomic<bool> ended{false};
    OwnedThread finished;
    finished.start([&] { ended = true; });
    while (!ended) {
    }
    finished.stop();
    finished.stop();
    EXPECT_FALSE(finished.running());
}

TEST(OwnedThread, AStopFromTheThreadItselfOnlyRequests) {
    std::atomic<bool> go{false}, returned{false};
    OwnedThread t;
    t.start([&] {
        while (!go) {
        }
        t.stop();
        returned = true;
    });
    go = true;
    while (!returned) {
    }
    EXPECT_TRUE(t.stop_requested());
    t.stop();
}

TEST(OwnedThread, AStartAfterAStopRunsWithTheRequestCleared) {
    OwnedThread t;
    t.start([] {});
    t.stop();
    EXPECT_TRUE(t.stop_requested());
    std::atomic<int> seen_request{-1};
    t.start([&] { seen_request = t.stop_requested() ? 1 : 0; });
    while (seen_request < 0) {
    }
    t.stop();
    EXPECT_EQ(seen_request, 0);
}

// The sound thread sleeps on a signal of its own and resets it before each start: a stop must
// wake it, and a start after a stop must not run the old wake into the new run's signal.
TEST(OwnedThread, AStopWakesABodyAsleepOnItsOwnSignalAndAStartDoesNotWakeAgain) {
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
    auto wake = [&] {
        {
            std::lock_guard<std::mutex> g(m);
            woken = true;
        }
        cv.notify_all();
    };
    OwnedThread t;
    t.start(
        [&] {
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [&] { return woken; });
        },
        wake);
    t.stop();
    EXPECT_FALSE(t.running());
    woken = false;
    t.start([] {});
    t.stop();
    EXPECT_FALSE(woken);
}

}  // namespace
}  // namespace owned_thread_test
}  // namespace vantox
