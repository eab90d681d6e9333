#pragma once
// The four engine windows, the values the window messages hand to the scripts, and the input
// state the frame tick advances.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/bitmap_header.h"
#include "windows/menu_state.h"

namespace vantox {

struct Engine;
struct ObjectNode;
struct LayerState;

struct WindowRecord {
    int32_t number = 0;
    int32_t x = 0, y = 0;
    int32_t base_width = 0, base_height = 0;
    int32_t opacity = 0;
    int8_t visible = 0;
    uint8_t class_registered = 0;
    uint8_t close_mode = 1;     // 0 report, 1 ask, 2 quit, 3 close this window only
    uint8_t maximize_mode = 0;  // 0 report, 1 maximize
    uint8_t minimize_mode = 1;  // 0 report, 1 minimize
    std::string title;          // Shift-JIS, at most 260 bytes
    ObjectNode* screen_layer = nullptr;  // the group layer the window shows; null for none
    std::string menu_path;
    uint8_t shown = 0;
    uint8_t window_handle = 0;  // the platform window exists (windows are named by number)
    uint8_t active = 0;  // windows 1 to 3: window 0's is ScriptState::window0_active
    int32_t cursor_x = 0, cursor_y = 0;
    uint8_t cursor_outside = 0;
    uint8_t reveal_on_move = 1, reveal_on_button = 1, reveal_on_wheel = 1;
    uint8_t cursor_hidden = 0;
    uint32_t reveal_time = 0;
    BitmapHeader bitmap_header;
};

constexpr int32_t key_count = 1024;
constexpr int32_t polled_key_count = 117;

struct InputState;
using KeyTransition = void (*)(InputState&, int32_t key);

struct InputState {
    std::array<uint8_t, key_count> key_state{};  // bit 7 = down
    std::array<int8_t, key_count> key_phase{};   // 0 up, 2 down
    std::array<int64_t, key_count> key_counter{};
    std::array<int64_t, key_count> key_presses{};
    int32_t active_window = -1;
    uint8_t move_flag = 0;
    int16_t wheel_delta = 0;
    uint8_t keyboard_polling = 1;
    uint8_t input_reserved = 0;  // stored, without effect
    uint8_t mouse_input = 1;
    std::array<KeyTransition, 4> key_transition_table{};
    // The keyboard and mouse buttons as the window events left them, per virtual-key code.
    std::array<uint8_t, 256> host_keys{};
    // Keys pressed since the last tick saw them down: a tap shorter than one frame still reads
    // as down for one frame (bit 7, as host_keys).
    std::array<uint8_t, 256> latched_keys{};
    int32_t joystick_count = 0;
};

// A layer the player can drag a window by (the window command sets it). Whoever deletes
// layers must clear it when its node goes (clear_drag_layer_if).
struct DragLayer {
    uint8_t enabled = 0;
    ObjectNode* node = nullptr;
};

// A popup menu the script or the tray asked for, shown by the frame tick.
struct PendingPopup {
    bool pending = false;
    int32_t menu = 0, x = 0, y = 0;
};

// What the window messages need of the movies and the application above them, installed by the
// application (install_engine_hooks). Unset, a movie-end notice is only recorded, window 0
// closes with nothing to release and no frame thread runs. "The tick thread" is the one that
// runs the frame tick and takes the window messages: the main thread, or the frame thread in
// tick mode 1.
struct WindowsHooks {
    // Tick thread (the window messages): the movie-end notification, with the player's code.
    void (*movie_notify)(Engine& e, int32_t code) = nullptr;
    // Tick thread (the window messages): window 0 closes; the movie's decode thread and sound
    // end with it.
    void (*window0_closing)(Engine& e) = nullptr;
    // Main thread (a quit asked from outside): whether the frame thread of tick mode 1 runs.
    bool (*frame_thread_running)(const Engine& e) = nullptr;
    // Tick thread (the pause's and a popup menu's pumps): whether the frame thread is asked to
    // stop; the pause or the popup then ends.
    bool (*frame_thread_stopping)(const Engine& e) = nullptr;
};

// The screens as the window system lists them, at most 16.
constexpr int32_t max_monitors = 16;
struct MonitorTable {
    int32_t left[max_monitors] = {}, top[max_monitors] = {};
    int32_t width[max_monitors] = {}, height[max_monitors] = {};
    int32_t count = 0;
};

// Window 0's mode (windowed, maximized or full-screen), the screen that holds it, and what each
// mode keeps to put back. The presentation sees it through its present target, which only
// set_present_target writes.
struct WindowMode {
    uint8_t fullscreen = 0;
    uint8_t maximized = 0;
    int32_t monitor_width = 0, monitor_height = 0;
    int32_t monitor_index = 0;  // screen of window 0 as last seen by a move
    // Sizes kept while window 0 is maximized, put back by the restore.
    int32_t saved_output_width = 0, saved_output_height = 0;
    int32_t saved_target_width = 0, saved_target_height = 0;
    uint8_t restore_pending = 0;

    MonitorTable monitors;
    // What full-screen keeps to put back: the target and output size (cleared when read back)
    // and window 0's windowed frame (outer top-left and client size).
    int32_t fullscreen_saved_target_width = 0, fullscreen_saved_target_height = 0;
    int32_t fullscreen_saved_output_width = 0, fullscreen_saved_output_height = 0;
    uint8_t windowed_frame_saved = 0;
    int32_t windowed_x = 0, windowed_y = 0, windowed_client_width = 0, windowed_client_height = 0;
};

struct WindowsState {
    WindowsHooks hooks;
    WindowMode mode;
    std::array<std::unique_ptr<WindowRecord>, 4> window_records;
    std::array<int32_t, 4> window_exists{-1, -1, -1, -1};

    // Request values read and reset by scripts through system variables.
    int64_t last_menu_command = 0;
    int32_t last_key = 0;
    int32_t last_mouse_button = 0;
    uint8_t maximize_request = 0;
    uint8_t minimize_request = 0;
    uint8_t close_request = 0;
    uint8_t caption_dblclick_request = 0;
    std::vector<std::string> dropped_files;

    uint8_t drag_request = 0;  // window number + 1
    int32_t drag_request_x = 0, drag_request_y = 0;
    DragLayer drag_layer;

    // A window whose close mode is not 3 was destroyed: the main loop ends. Set on the thread
    // that runs the ticks, read by the main loop.
    std::atomic<uint8_t> quit_posted{0};
    // Set by request_quit: window 0 has been asked to close for the quit.
    std::atomic<uint8_t> quit_requested{0};
    // The quit question is open: the frame tick stands still meanwhile.
    std::atomic<uint8_t> quit_confirm_open{0};
    // Ticks since window 0 was minimised, counting down from 50: the size limits stay off.
    std::atomic<int32_t> minimize_countdown{0};

    // Pending cursor show request (1 show, 2 hide) and the cursor-shown flag, carried out by
    // the input tick's cursor step.
    uint8_t cursor_show_request = 0;
    uint8_t cursor_shown = 1;
    // Automatic hiding after keyboard use, and its delay from the first key.
    uint8_t cursor_auto_hide = 1;
    uint32_t cursor_hide_delay = 2500;
    // Window 0 shows a cursor made from a layer.
    uint8_t custom_cursor = 0;

    // The tray popup the tray callback asked for, at this position in window 0's frame.
    uint8_t tray_popup_request = 0;
    int32_t tray_popup_x = 0, tray_popup_y = 0;
    PendingPopup popup;

    // A movie-end notice arrived.
    uint8_t movie_end_notified = 0;

    // Copied from the executable's trailer at process entry.
    uint8_t screensaver_mode = 0;
    uint8_t screensaver_blocked = 0;  // set by the timer command: the system's screen saver is refused

    InputState input;
    MenuState menus;
};

}  // namespace vantox
