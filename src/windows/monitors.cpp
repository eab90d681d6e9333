/*
 * Fills the monitor table in e.windows.mode.monitors from the window system's screen list, and
 * picks the screen that holds a point or a window. enumerate_monitors must run first: monitor_at
 * and find_window_monitor only read the table it leaves.
 */
#include "windows/monitors.h"

#include <algorithm>

#include "core/engine.h"
#include "platform/platform.h"
#include "platform/window_system.h"

namespace vantox {

namespace {

WindowSystem* ws_of(Engine& e) { return e.platform.windows; }

}  // namespace

int32_t enumerate_monitors(Engine& e) {
    MonitorTable& t = e.windows.mode.monitors;
    // Reset first, so entries past the new count never keep an earlier screen's rectangle.
    t = MonitorTable{};
    std::vector<ScreenRect> screens;
    if (WindowSystem* ws = ws_of(e)) screens = ws->screens();
    for (const ScreenRect& s : screens) {
        if (t.count >= max_monitors) break;
        t.left[t.count] = s.x;
        t.top[t.count] = s.y;
        t.width[t.count] = s.width;
        t.height[t.count] = s.height;
        ++t.count;
    }
    // With no window system or an empty list, one screen at 0,0 of the desktop's size is used, so
    // the count is never 0 after this.
    if (t.count == 0) {
        t.width[0] = e.core.desktop_width;
        t.height[0] = e.core.desktop_height;
        t.count = 1;
    }
    return t.count;
}

int32_t monitor_at(const MonitorTable& t, int32_t x, int32_t y) {
    int32_t best = 0;
    int64_t best_distance = -1;
    for (int32_t i = 0; i < t.count && i < max_monitors; ++i) {
        // Edges are inclusive and held in 64 bits, so l + width cannot overflow. d is the squared
        // distance to the rectangle and is 0 inside it. Example: a 1920x1080 screen at 0,0 and the
        // point 2000,50 give dx 81, dy 0 and d 6561.
        int64_t l = t.left[i], top = t.top[i], r = l + t.width[i] - 1, b = top + t.height[i] - 1;
        int64_t dx = x < l ? l - x : x > r ? x - r : 0;
        int64_t dy = y < top ? top - y : y > b ? y - b : 0;
        int64_t d = dx * dx + dy * dy;
        // The strict < keeps the lowest index on a tie, so a point on overlapping screens goes to
        // the first one listed.
        if (best_distance < 0 || d < best_distance) best = i, best_distance = d;
    }
    return best;
}

int32_t find_window_monitor(Engine& e, int32_t window) {
    ScreenRect outer;
    WindowSystem* ws = ws_of(e);
    // With no window system or no frame, the answer is screen 0.
    if (!ws || !ws->window_rect(window, outer)) return 0;
    return monitor_at(e.windows.mode.monitors, outer.x + outer.width / 2, outer.y + outer.height / 2);
}

}  // namespace vantox
