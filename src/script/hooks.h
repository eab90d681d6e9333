#pragma once
// What the script machine, and the folders from it up to windows, need of the subsystems above
// them, installed by the application before scripts run (install_script_hooks). Unset, no task
// waits for the text, the pause pumps nothing, a box leaves the cursor as it is, the window,
// input and sound variables read 0 and refuse writes, no dropped file is listed, the message
// buffers read empty, window 0 counts as not there, the screen saver is left as it is and no
// key is held.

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
    // The system variables of windows, input and sound: read gives true for a number of theirs
    // (value set), write true for one of theirs that takes the value.
    bool (*read_window_sysvar)(Engine& e, int32_t number, int64_t element, int64_t& value) = nullptr;
    bool (*write_window_sysvar)(Engine& e, int32_t number, int64_t element, int64_t value) = nullptr;
    // System variable 14: false when element is outside the list of dropped files.
    bool (*dropped_file_name)(const Engine& e, int64_t element, std::string& name) = nullptr;
    // System variables 70 and 71: the message buffers' texts.
    std::string (*message_buffer_text)(const Engine& e, int32_t number) = nullptr;
    void (*set_message_buffer_text)(Engine& e, int32_t number, std::string_view text) = nullptr;
    // Window 0's base size; false while window 0 does not exist.
    bool (*window0_size)(const Engine& e, int32_t& width, int32_t& height) = nullptr;
    // The timer command's screen-saver switch: non-zero refuses the system's screen saver.
    void (*block_screensaver)(Engine& e, uint8_t blocked) = nullptr;
    // A key's frame counter (windows/input.h): above 0 held, 1 pressed this frame.
    int64_t (*key_counter)(const Engine& e, int32_t key) = nullptr;
};

}  // namespace vantox
