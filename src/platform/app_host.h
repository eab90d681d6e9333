#pragma once
// What is application-wide: the event queue, the quit message with its exit code, and the
// desktop. The engine drains the queue from its own loop, so modal boxes pause the ticks as a
// modal loop does. The engine's windows belong to the window system (window_system.h).

#include <functional>

namespace vantox {

struct DesktopInfo {
    int width = 1920, height = 1080, bits_per_pixel = 32, refresh_hz = 60;
};

class AppHost {
public:
    virtual ~AppHost() = default;
    // Handles every waiting event; true when the quit message was among them.
    virtual bool pump_events() = 0;
    // Queues the quit message with the process exit code.
    virtual void post_quit(int exit_code) = 0;
    virtual int exit_code() const = 0;
    virtual DesktopInfo desktop() = 0;
    // True once each time the system asked the program to end (a termination signal, a logout):
    // the engine then quits as when window 0 is closed, without asking.
    virtual bool take_quit_request() { return false; }
    // What runs, on another thread, when such a request has not been taken soon after it came
    // (a frame that never ends): it only asks the running frame to stop. Empty clears it; once
    // the call returns, the one replaced is not running.
    virtual void set_quit_interrupt(std::function<void()> /*interrupt*/) {}
    // Holds the desktop's screen saver and screen blanking off (true) or lets them run again
    // (false); repeating a call changes nothing. Released at the latest when the host goes.
    virtual void inhibit_screensaver(bool /*on*/) {}
};

}  // namespace vantox
