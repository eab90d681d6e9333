#pragma once
// The window messages: what each platform window event does to the records, the display state
// and the values scripts read. One handler for all four windows, keeping window 0's frame in
// the game's aspect ratio.
//
// Events that cannot arrive on Linux: the caption double-click (the window manager owns the
// caption), window 0's size-reset system-menu item (the window manager owns that menu) and the
// screen saver's system command (the desktop asks no window). Their handling is kept for
// backends that can report them.

#include <cstdint>
#include <vector>

#include "platform/window_system.h"

namespace vantox {

struct Engine;
struct WindowRecord;
struct ObjectNode;

// Sets closing_flag and asks window 0 to close.
void request_quit(Engine& e);
// request_quit from the thread that does not run the ticks: while the frame thread runs, the
// window records are its own, so only closing_flag is set here and its next tick quits.
void request_quit_from_outside(Engine& e);

// Takes every queued platform event and dispatches it to its window's record. Runs on the
// thread that runs the frame ticks.
void pump_window_events(Engine& e);

// The main loop's pump: the application's queue, then the window events unless the frame
// thread takes them (tick mode 1). A quit, or a window destroyed without being closed, ends
// the loop.
void pump_messages(Engine& e);
// The pump of the scripts' pause for an inactive window 0: it keeps the thread that runs the
// ticks taking its window events, so an activation can end the pause. Non-zero once the run
// is ending.
int pump_during_pause(Engine& e);

// Handles one event. Returns 1 when the window system's default handling may stand, 0 when the
// event was swallowed (a minimize or maximize that is only reported gets undone).
int32_t dispatch_window_message(Engine& e, WindowRecord& r, const WindowEvent& ev);

void repaint_window(Engine& e, WindowRecord& r);
void on_activate(Engine& e, WindowRecord& r, bool active);
void on_close(Engine& e, WindowRecord& r);
void on_destroy(Engine& e, WindowRecord& r);
// True to let the default handling run, false to swallow. `from`: the window's state before
// the command (the report of a change the player made comes after it).
bool on_sys_command(Engine& e, WindowRecord& r, int32_t command, WindowShowState from);
void on_window_pos_changed(Engine& e, WindowRecord& r);
void on_size(Engine& e, WindowRecord& r);
void on_move(Engine& e, WindowRecord& r);
// Window 0's screen looked up again, as the GPU device asks when it is made or reset: only a
// screen of some size replaces the one kept.
void find_window0_screen(Engine& e);
void on_drop_files(Engine& e, const std::vector<std::string>& files);
void on_left_button_down(Engine& e, WindowRecord& r, int32_t x, int32_t y);
// The layer-delete path calls this for every node it frees, so the drag layer never points at
// a freed node.
void clear_drag_layer_if(Engine& e, const ObjectNode* node);

constexpr size_t max_dropped_files = 65536;
constexpr size_t max_dropped_name = 259;

// Window 0's aspect ratio: base width / base height, 1.0 when either is 0 or less.
double window_aspect(int32_t base_width, int32_t base_height);
// The client size a resize to (w, h) settles on: limited to the monitor, then the side that
// is too long follows the other.
void aspect_client_size(double aspect, int32_t monitor_w, int32_t monitor_h, int32_t& w, int32_t& h);

// Window edges of a drag in progress, and the rule that keeps the aspect while one is dragged.
enum SizingEdge : int32_t {
    edge_left = 1, edge_right, edge_top, edge_top_left, edge_top_right, edge_bottom, edge_bottom_left,
    edge_bottom_right
};
struct EdgeRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
void on_sizing(double aspect, int32_t extra_w, int32_t extra_h, int32_t edge, EdgeRect& rect);

// Smallest and largest client size window 0 may be dragged to; a maximum of 0 means none.
struct SizeLimits {
    int32_t min_w = 0, min_h = 0, max_w = 0, max_h = 0;
};
SizeLimits window_size_limits(int32_t base_w, int32_t base_h, int32_t monitor_w, int32_t monitor_h);
// Gives window 0 its size limits (none while the minimize countdown runs or when not windowed).
void on_get_min_max_info(Engine& e, WindowRecord& r);

}  // namespace vantox
