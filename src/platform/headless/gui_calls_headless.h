#pragma once
// The GUI thread as a toolkit has it, for the tests that turn it on (set_owner): a dialog asked
// for on another thread waits until the owner runs it where it pumps (the window system's
// process_events, the app host's pump_events), or until shutdown lets it go unshown. A call left
// waiting past limit_ms (real time) gives up and is counted, so that a test of a deadlock fails
// instead of hanging. Off (no owner), every call runs at once on its own thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vantox {

class HeadlessGuiCalls {
public:
    void set_owner(std::thread::id owner) {
        std::lock_guard<std::mutex> g(mutex_);
        owner_ = owner;
        on_ = true;
    }
    // Runs fn on the owner; false when it was let go or gave up.
    bool call(const std::function<void()>& fn) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!on_ || std::this_thread::get_id() == owner_) {
            lock.unlock();
            fn();
            return true;
        }
        if (closed_) return false;
        auto task = std::make_shared<Task>();
        task->fn = fn;
        pending_.push_back(task);
        bool settled = cv_.wait_for(lock, std::chrono::milliseconds(limit_ms),
                                    [&] { return task->done || (closed_ && !task->started); });
        if (!settled) {
            ++gave_up;
            // Still queued: taken out so that it never runs on a frame that is gone.
            std::erase(pending_, task);
            cv_.wait(lock, [&] { return task->done || !task->started; });
        }
        return task->done;
    }
    // The owner's pump.
    void run_pending() {
        for (;;) {
            std::shared_ptr<Task> task;
            {
                std::lock_guard<std::mutex> g(mutex_);
                if (!on_ || std::this_thread::get_id() != owner_ || pending_.empty() || closed_) return;
                task = pending_.front();
                pending_.pop_front();
                task->started = true;
            }
            task->fn();
            {
                std::lock_guard<std::mutex> g(mutex_);
                task->done = true;
            }
            cv_.notify_all();
        }
    }
    void shutdown() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            closed_ = true;
            pending_.clear();
        }
        cv_.notify_all();
    }

    uint32_t limit_ms = 20000;
    std::atomic<int> gave_up{0};

private:
    struct Task {
        std::function<void()> fn;
        bool started = false, done = false;
    };
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Task>> pending_;
    std::thread::id owner_;
    bool on_ = false, closed_ = false;
};

}  // namespace vantox
