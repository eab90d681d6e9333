#pragma once
// The script's window commands: create a sub-window or change any window (88), hide a
// sub-window (89), read a window's property (90); and the switch of window 0 between windowed
// and full-screen that the first of them asks for.

#include <cstdint>

#include "script/command_handler.h"

namespace vantox {

struct Engine;
struct WindowRecord;
struct ObjectNode;
struct LayerState;

VANTOX_COMMAND_HANDLER("window", cmd_window);
VANTOX_COMMAND_HANDLER("windowhide", cmd_window_hide);
VANTOX_COMMAND_HANDLER("windowinfo", cmd_window_info);

// Asks the window system to flash the window's task-bar entry; 0, or -1 when it cannot.
int32_t flash_window(Engine& e, int32_t window, int32_t interval_ms, int32_t count);

// The window command's maximize: what the frame's maximize button, or its restore when window
// 0 is maximized, does. Where the window system cannot maximize the window it stays windowed
// and window 0 keeps its sizes.
void toggle_maximized(Engine& e, WindowRecord& r);

// Window 0 into full-screen (any non-zero value) or back: 1 when the mode changed, 0 when it
// already was in that mode. Start-up calls it with 0; shutdown with 0 while full-screen.
int32_t set_fullscreen_mode(Engine& e, int32_t on);

// The layer-delete path calls this for every node it frees: no window keeps it as its screen
// layer and the drag layer lets go of it.
void forget_window_layer(Engine& e, const ObjectNode* node);



}  // namespace vantox
