#pragma once
// Keys with frame counters: the keyboard, the mouse buttons, the wheel, mouse movement and the
// joysticks, sampled once per main-loop turn and advanced once per frame tick.
//
// Key indexes: 0 any key; 1 to 255 virtual-key codes (1, 2, 4 mouse buttons; 5 wheel up,
// 6 wheel down, 7 mouse movement); joystick j (0 to 15): 256 + 36j + d for the directions
// d = 0 left, 1 right, 2 up, 3 down, and 260 + 36j + b for its buttons b = 0 to 31.

#include <array>
#include <cstdint>
#include <string>

#include "script/command_handler.h"

namespace vantox {

struct Engine;
struct InputState;

extern const std::array<uint8_t, 117> polled_keys;

void install_key_transitions(InputState& s);
void decrement_key_counter(InputState& s, int32_t key);
void press_key(InputState& s, int32_t key);
void release_key(InputState& s, int32_t key);
void increment_key_counter(InputState& s, int32_t key);

// Samples the keyboard state of the active window, the cursor position of each window in game
// coordinates and the joysticks.
void poll_input_devices(Engine& e);
// Advances every key by one frame; first step of the frame tick.
void update_input_state(Engine& e);

// The input-settings command once its arguments are decoded: each value is applied when its
// `has_` flag is set. Returns 0.
struct InputSettingsArgs {
    bool has_keyboard = false, has_reserved = false, has_mouse = false;
    int64_t keyboard = 0, reserved = 0, mouse = 0;
};
int32_t apply_input_settings(Engine& e, const InputSettingsArgs& args);
// Command 35: decodes and checks its arguments (-1 when the check fails), then applies them.
VANTOX_COMMAND_HANDLER("input", cmd_input_settings);

// The input-state write of key system variables: a script can only set a counter whose sign
// matches the key's real state. Indexes outside the key table change nothing.
void set_input_state_value(Engine& e, int64_t key, int64_t value);

// Key `key`'s frame counter; 0 for an index outside the key table.
int64_t key_counter_of(const Engine& e, int32_t key);

// Key indexes of joystick j.
inline int32_t joystick_direction_key(int32_t j, int32_t d) { return 256 + 36 * j + d; }
inline int32_t joystick_button_key(int32_t j, int32_t b) { return 260 + 36 * j + b; }

// The system variables of windows and input. `key_code_map` is the command table's 256-byte
// map behind the key variables. read: true when the number is one of these (value set);
// write: true when it is one of these and writable.
bool read_window_sysvar(Engine& e, int32_t number, int64_t element, const std::array<uint8_t, 256>& key_code_map,
                        int64_t& value);
bool write_window_sysvar(Engine& e, int32_t number, int64_t element, int64_t value,
                         const std::array<uint8_t, 256>& key_code_map);
// System variable 14: the name of dropped file `element`; false when it is outside the list
// (the caller reports kErrIndexOutOfRange and reads the empty text).
bool dropped_file_name(const Engine& e, int64_t element, std::string& name);

// Takes the joystick count from the input devices (at most max_joysticks); 1 when there is one.
int init_joysticks(Engine& e);

}  // namespace vantox
