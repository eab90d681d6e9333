#pragma once
// The application's event queue and, until the window system takes it over, the one plain main
// window. The engine drains the queue from its own loop, so modal boxes pause the ticks as a
// modal loop does. Window calls may come from the frame thread; the backend carries them to
// the main thread.

#include <functional>
#include <string>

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

    // The main window. The caption is Shift-JIS. on_close runs on the main thread when the player
    // (or the system) asks the window to close.
    virtual bool create_main_window(const std::string& caption, int width, int height,
                                    std::function<void()> on_close) = 0;
    virtual bool main_window_exists() const = 0;
    virtual void show_main_window() = 0;
    // Restores the window when minimised and brings it to the front.
    virtual void raise_main_window() = 0;
    // Posts a close request to the main window (runs on_close from the queue).
    virtual void post_close_main_window() = 0;
    virtual void destroy_main_window() = 0;
};

}  // namespace vantox
