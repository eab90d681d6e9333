#pragma once
// The table of screens, and the screen that holds a window (fullscreen.h puts window 0 in
// full-screen on it).

#include <cstdint>

namespace vantox {

struct Engine;
struct MonitorTable;

// Refills the monitor table from the window system (at most 16); one monitor of the desktop's
// size when it lists none. Returns the count.
int32_t enumerate_monitors(Engine& e);
// The monitor that holds the point, else the nearest one; 0 for an empty table.
int32_t monitor_at(const MonitorTable& table, int32_t x, int32_t y);
// The monitor that holds the centre of the window's frame.
int32_t find_window_monitor(Engine& e, int32_t window);

}  // namespace vantox
