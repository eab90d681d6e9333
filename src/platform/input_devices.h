#pragma once
// Game controllers. The keyboard and mouse reach the engine as window events; this service
// reports the joysticks, sampled by poll() once per turn of the main loop.

#include <cstdint>

namespace vantox {

constexpr int32_t max_joysticks = 16;
constexpr int32_t max_joystick_buttons = 32;

struct JoystickState {
    // First stick (or hat), -32768..32767, negative left and up.
    int32_t axis_x = 0, axis_y = 0;
    uint32_t buttons = 0;  // bit b: button b is down
};

class InputDevices {
public:
    virtual ~InputDevices() = default;
    // Joysticks attached at start-up, at most max_joysticks.
    virtual int32_t joystick_count() = 0;
    virtual void poll() = 0;
    // The state of joystick j as of the last poll; false when j is not attached.
    virtual bool joystick_state(int32_t j, JoystickState& out) = 0;
};

}  // namespace vantox
