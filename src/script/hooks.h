#pragma once
// What the script machine, and the folders from it up to windows, need of the subsystems above
// them, installed by the application before anything runs (install_engine_hooks). Unset, no
// task waits for the text, the pause pumps nothing, the window, input and sound variables read
// 0 and refuse writes, no dropped file is listed, the message buffers read empty, window 0 counts
// as not there, the screen saver is left as it is and no key is held.
// "The tick thread" below is the thread that runs the frame tick and takes the window messages:
// the main thread, or the frame thread in tick mode 1.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantox {

struct Engine;
struct TaskContext;

// Window 0 as the folders below windows see it.
struct Window0Size {
    int32_t width = 0, height = 0;  // its base size: the game's frame
    bool exists = false;            // the window itself, not only its record
};

struct ScriptHooks {
    // Tick thread: before a task's turn, ends its wait for the message block once it is shown.
    int (*update_text_wait)(Engine& e, TaskContext& task) = nullptr;
    // Tick thread: the window pump of the pause for an inactive window 0; non-zero once the run
    // is ending.
    int (*pump_during_pause)(Engine& e) = nullptr;
    // Tick thread: the system variables of windows, input and sound: read gives true for a
    // number of theirs (value set), write true for one of theirs that takes the value.
    bool (*read_window_sysvar)(Engine& e, int32_t number, int64_t element, int64_t& value) = nullptr;
    bool (*write_window_sysvar)(Engine& e, int32_t number, int64_t element, int64_t value) = nullptr;
    // Tick thread: system variable 14; false when element is outside the list of dropped files.
    bool (*dropped_file_name)(const Engine& e, int64_t element, std::string& name) = nullptr;
    // Tick thread: system variables 70 and 71, the message buffers' texts.
    std::string (*message_buffer_text)(const Engine& e, int32_t number) = nullptr;
    void (*set_message_buffer_text)(Engine& e, int32_t number, std::string_view text) = nullptr;
    // Tick thread (scripts and the presentation): window 0's base size and whether the window
    // exists; false before its record exists.
    bool (*window0_size)(const Engine& e, Window0Size& out) = nullptr;
    // Tick thread: the timer command's screen-saver switch; non-zero refuses the system's saver.
    void (*block_screensaver)(Engine& e, uint8_t blocked) = nullptr;
    // Tick thread: a key's frame counter (windows/input.h): above 0 held, 1 pressed this frame.
    int64_t (*key_counter)(const Engine& e, int32_t key) = nullptr;
};

// Window 0 through the hook; false before its record exists or without the hook.
bool window0_record_size(const Engine& e, Window0Size& out);

}  // namespace vantox
