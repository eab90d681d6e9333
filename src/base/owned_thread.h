#pragma once
// A thread with one owner. The owner starts it, asks it to end through the thread's own stop
// flag (never through the game's closing_flag) and joins it; stop() may be called any number
// of times and always returns once the body has returned. The body polls stop_requested()
// between its steps, so it must not block for ever on anything its owner cannot release: a
// body that sleeps on a signal of its own is given a wake that every stop request runs.

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace vantox {

class OwnedThread {
public:
    OwnedThread() = default;
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;
    ~OwnedThread() { stop(); }

    template <class Body>
    void start(Body&& body, std::function<void()> wake = {}) {
        if (thread_.joinable()) stop();
        stop_requested_ = false;
        wake_ = std::move(wake);
        thread_ = std::thread(std::forward<Body>(body));
    }
    void request_stop() {
        stop_requested_ = true;
        if (wake_) wake_();
    }
    bool stop_requested() const { return stop_requested_; }
    // Requests the stop and joins. From the thread itself it only requests.
    void stop() {
        request_stop();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }
    bool running() const { return thread_.joinable(); }

private:
    std::atomic<bool> stop_requested_{false};
    std::function<void()> wake_;
    std::thread thread_;
};

}  // namespace vantox
