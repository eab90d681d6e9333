#pragma once
// Joysticks through SDL2's joystick subsystem (no SDL video): counted and opened once at
// start-up, on a thread of its own from construction until the first question, sampled by
// poll().

#include <array>
#include <mutex>
#include <thread>

#include "platform/input_devices.h"

struct _SDL_Joystick;

namespace vantox {

class SdlInputDevices final : public InputDevices {
public:
    SdlInputDevices();
    ~SdlInputDevices() override;
    SdlInputDevices(const SdlInputDevices&) = delete;
    SdlInputDevices& operator=(const SdlInputDevices&) = delete;

    int32_t joystick_count() override;
    void poll() override;
    bool joystick_state(int32_t j, JoystickState& out) override;

private:
    void open_all();
    void wait_opened();

    std::thread opening_;
    std::once_flag opened_;
    bool initialised_ = false;
    int32_t count_ = 0;
    std::array<_SDL_Joystick*, max_joysticks> sticks_{};
    std::array<JoystickState, max_joysticks> states_{};
};

}  // namespace vantox
