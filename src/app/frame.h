#pragma once
// The frame tick, the frame limiter that paces it, and the frame thread that runs the ticks
// when the project asks for it (tick mode 1).

#include <cstdint>

#include "script/command_handler.h"

namespace vantox {

struct Engine;

// One frame: input, scripts, compositing, pacing, presenting, the popup menu. 1 asks the
// caller to quit.
uint8_t run_frame_tick(Engine& e);
// Waits out the rest of the frame's budget, or decides that the next tick skips drawing (1).
uint8_t pace_frame(Engine& e);
// Script command 23: frame rate (argument 0) and frame-skip switch (argument 1).
VANTOX_COMMAND_HANDLER("framerate", cmd_frame_rate);

// The frame thread, owned by AppState::frame_thread: it ticks until a tick asks to quit or its
// owner stops it.
void start_frame_thread(Engine& e);
void engine_loop_thread(Engine& e);
// Ends the frame thread after its current tick and joins it; idempotent.
void stop_frame_thread(Engine& e);

}  // namespace vantox
