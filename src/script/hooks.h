#pragma once
// What the script machine needs of the text and window subsystems above it, installed by the
// application before scripts run (install_script_hooks). Unset, no task waits for the text,
// the pause pumps nothing, a box leaves the cursor as it is, the window and input variables
// read 0 and refuse writes, no dropped file is listed and the message buffers read empty.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantox {

struct Engine;
struct TaskContext;

struct ScriptHooks {
    // Before a task's turn: ends its wait for the message block once the block is shown.
    int (*update_text_wait)(Engine& e, TaskContext& task) = nullptr;
    // The window pump of the pause for an inactive window 0; non-zero once the run is ending.
    int (*pump_during_pause)(Engine& e) = nullptr;
    // Runs show, which opens a modal box, with the cursor shown for the box's life.
    void (*with_box_cursor)(Engine& e, const std::function<void()>& show) = nullptr;
    // The system variables of windows and input: read gives true for a number of theirs (value
    // set), write true for one of theirs that takes the value.
    bool (*read_window_sysvar)(Engine& e, int32_t number, int64_t element, int64_t& value) = nullptr;
    bool (*write_window_sysvar)(Engine& e, int32_t number, int64_t element, int64_t value) = nullptr;
    // System variable 14: false when element is outside the list of dropped files.
    bool (*dropped_file_name)(const Engine& e, int64_t element, std::string& name) = nullptr;
    // System variables 70 and 71: the message buffers' texts.
    std::string (*message_buffer_text)(const Engine& e, int32_t number) = nullptr;
    void (*set_message_buffer_text)(Engine& e, int32_t number, std::string_view text) = nullptr;
};

}  // namespace vantox
