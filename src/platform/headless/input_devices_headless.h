#pragma once
// Test double of the game controllers: tests set the attached joysticks and their states.

#include <vector>

#include "platform/input_devices.h"

namespace vantox {

class HeadlessInputDevices final : public InputDevices {
public:
    int32_t joystick_count() override { return int32_t(joysticks.size()); }
    void poll() override { ++polls; }
    bool joystick_state(int32_t j, JoystickState& out) override {
        if (j < 0 || j >= int32_t(joysticks.size())) return false;
        out = joysticks[size_t(j)];
        return true;
    }

    std::vector<JoystickState> joysticks;
    int32_t polls = 0;
};

}  // namespace vantox
