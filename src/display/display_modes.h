#pragma once
// Window 0 in full-screen on the screen that holds it, and back; the table of screens. A Linux
// desktop does not let a program change its display mode, so full-screen always covers the
// screen at the screen's own size and the frame is scaled into it, whether or not the player
// asked for a mode change. Other programs' window placements are the desktop's business: only
// window 0's own place and size are kept and put back.

#include <cstdint>

namespace vantox {

struct Engine;
struct WindowRecord;
struct MonitorTable;

// Refills the monitor table from the window system (at most 16); one monitor of the desktop's
// size when it lists none. Returns the count.
int32_t enumerate_monitors(Engine& e);
// The monitor that holds the point, else the nearest one; 0 for an empty table.
int32_t monitor_at(const MonitorTable& table, int32_t x, int32_t y);
// The monitor that holds the centre of the window's frame.
int32_t find_window_monitor(Engine& e, int32_t window);

void enter_fullscreen(Engine& e, WindowRecord& r);
void leave_fullscreen(Engine& e, WindowRecord& r);
// Gives window 0 its frame back, at the place and size it had before full-screen.
void leave_fullscreen_gdi(Engine& e, WindowRecord& r);
// Makes window 0 cover monitor `monitor`: 0, or -1 when the window system refuses (reported as
// kErrFullScreenFailed; the engine stays windowed).
int32_t change_display_mode(Engine& e, WindowRecord& r, int32_t monitor);

}  // namespace vantox
