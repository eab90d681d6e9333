#pragma once
// Joysticks through SDL2's joystick subsystem (no SDL video): counted and opened once at
// start-up, sampled by poll(). SDL is loaded and the devices are found on a thread started with
// the object, while the program goes on starting; the first question waits for that thread.

#include <array>
#include <mutex>

#include "base/owned_thread.h"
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

    bool initialised_ = false;
    int32_t count_ = 0;
    std::array<_SDL_Joystick*, max_joysticks> sticks_{};
    std::array<JoystickState, max_joysticks> states_{};
    std::once_flag opened_;
    OwnedThread opening_;  // last: it starts once every field above exists
};

}  // namespace vantox
