#include "platform/sdl/sdl_input_devices.h"

#include "platform/sdl/sdl_library.h"

namespace vantox {

SdlInputDevices::SdlInputDevices() {
    // Loading SDL and finding the devices (the device manager, the session bus) takes a while:
    // it runs while the program starts its window system, and the first question waits for it.
    opening_.start([this] {
        open_all();
        // SDL's per-thread error text, which SDL frees only for threads of its own.
        if (const SdlLibrary* sdl = sdl_library()) sdl->TLSCleanup();
    });
}

void SdlInputDevices::open_all() {
    const SdlLibrary* sdl = sdl_library();
    if (!sdl) return;
    std::lock_guard<std::mutex> g(sdl_subsystem_lock());
    // The game reads controllers while its window is in the background too, as on the
    // platform the engine came from.
    sdl->SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL would turn SIGINT and SIGTERM into quit events that nobody reads here, leaving the
    // process unkillable by a plain kill or a session logout.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    initialised_ = true;
    int n = sdl->NumJoysticks();
    for (int i = 0; i < n && count_ < max_joysticks; ++i)
        if (SDL_Joystick* j = sdl->JoystickOpen(i)) sticks_[size_t(count_++)] = j;
}

// Every public call comes after this; whichever thread asks first joins, the others wait.
void SdlInputDevices::wait_opened() {
    std::call_once(opened_, [this] { opening_.stop(); });
}

SdlInputDevices::~SdlInputDevices() {
    wait_opened();
    if (!initialised_) return;
    const SdlLibrary* sdl = sdl_library();
    for (int32_t i = 0; i < count_; ++i) sdl->JoystickClose(sticks_[size_t(i)]);
    std::lock_guard<std::mutex> g(sdl_subsystem_lock());
    sdl->QuitSubSystem(SDL_INIT_JOYSTICK);
}

int32_t SdlInputDevices::joystick_count() {
    wait_opened();
    return count_;
}

void SdlInputDevices::poll() {
    wait_opened();
    if (!initialised_) return;
    const SdlLibrary* sdl = sdl_library();
    sdl->JoystickUpdate();
    for (int32_t i = 0; i < count_; ++i) {
        SDL_Joystick* j = sticks_[size_t(i)];
        JoystickState s;
        if (sdl->JoystickNumAxes(j) >= 2) {
            s.axis_x = sdl->JoystickGetAxis(j, 0);
            s.axis_y = sdl->JoystickGetAxis(j, 1);
        }
        // A pressed hat direction stands for the stick in that direction.
        if (sdl->JoystickNumHats(j) > 0) {
            Uint8 hat = sdl->JoystickGetHat(j, 0);
            if (hat & SDL_HAT_LEFT) s.axis_x = -32768;
            if (hat & SDL_HAT_RIGHT) s.axis_x = 32767;
            if (hat & SDL_HAT_UP) s.axis_y = -32768;
            if (hat & SDL_HAT_DOWN) s.axis_y = 32767;
        }
        int buttons = sdl->JoystickNumButtons(j);
        for (int b = 0; b < buttons && b < max_joystick_buttons; ++b)
            if (sdl->JoystickGetButton(j, b)) s.buttons |= 1u << b;
        states_[size_t(i)] = s;
    }
}

bool SdlInputDevices::joystick_state(int32_t j, JoystickState& out) {
    wait_opened();
    if (j < 0 || j >= count_) return false;
    out = states_[size_t(j)];
    return true;
}

}  // namespace vantox
