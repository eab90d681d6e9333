#pragma once
// The application's state: the frame thread and what the frame tick keeps between ticks, the
// start-up's trail and development mode's limits for the script compiler.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/owned_thread.h"

namespace vantox {

struct AppState {
    // Runs the ticks in tick mode 1. Its state byte, under engine_lock: 0 running, 1 finished,
    // 0xFF never started.
    OwnedThread frame_thread;
    std::atomic<uint8_t> frame_thread_state{0xFF};

    // The pacing of the last tick left no time to draw: this tick composes and presents nothing.
    uint8_t skip_drawing = 0;
    uint8_t first_tick_done = 0;

    // How long development mode waits for the script compiler to finish compiling, and then,
    // once it has the second block, to fill it and end.
    uint32_t compiler_time_limit_ms = 5 * 60 * 1000;
    uint32_t compiler_grace_ms = 5000;
    // The process exit status of a run whose start failed with a message outside the error
    // reports (development mode's compiler faults); 0 leaves the status to the run.
    int failure_exit_code = 0;
    // The start-up steps done, in order (the log names them when asked to).
    std::vector<std::string> startup_steps;
    uint8_t globals_done = 0;
};

}  // namespace vantox
