#pragma once
// Joysticks through SDL2's joystick subsystem (no SDL video): counted and opened once at
// start-up, sampled by poll().

#include <array>

#include "platform/input_devices.h"

struct _SDL_Joystick;

namespace vantox {

class SdlInputDevices final : public InputDevices {
public:
    SdlInputDevices();
    ~SdlInputDevices() override;
    SdlInputDevices(const SdlInputDevices&) = delete;
    SdlInputDevices& operator=(const SdlInputDevices&) = delete;

    int32_t joystick_count() override { return count_; }
    void poll() override;
    bool joystick_state(int32_t j, JoystickState& out) override;

private:
    bool initialised_ = false;
    int32_t count_ = 0;
    std::array<_SDL_Joystick*, max_joysticks> sticks_{};
    std::array<JoystickState, max_joysticks> states_{};
};

}  // namespace vantox
