#include "platform/sdl/sdl_input_devices.h"

#include <SDL.h>

#include "platform/sdl/sdl_init.h"

namespace vantox {

SdlInputDevices::SdlInputDevices() {
    // The game reads controllers while its window is in the background too, as on the
    // platform the engine came from.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL would turn SIGINT and SIGTERM into quit events that nobody reads here, leaving the
    // process unkillable by a plain kill or a session logout.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Finding the devices (the device manager, the session bus) takes a while: it runs while
    // the program starts its window system, and the first question waits for it.
    opening_ = std::thread([this] {
        open_all();
        SDL_TLSCleanup();  // SDL's per-thread error text, which it frees only for its own threads
    });
}

void SdlInputDevices::open_all() {
    std::lock_guard<std::mutex> g(sdl_subsystem_lock());
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    initialised_ = true;
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n && count_ < max_joysticks; ++i)
        if (SDL_Joystick* j = SDL_JoystickOpen(i)) sticks_[size_t(count_++)] = j;
}

void SdlInputDevices::wait_opened() {
    std::call_once(opened_, [this] { opening_.join(); });
}

SdlInputDevices::~SdlInputDevices() {
    wait_opened();
    for (int32_t i = 0; i < count_; ++i) SDL_JoystickClose(sticks_[size_t(i)]);
    if (initialised_) {
        std::lock_guard<std::mutex> g(sdl_subsystem_lock());
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
}

int32_t SdlInputDevices::joystick_count() {
    wait_opened();
    return count_;
}

void SdlInputDevices::poll() {
    wait_opened();
    if (!initialised_) return;
    SDL_JoystickUpdate();
    for (int32_t i = 0; i < count_; ++i) {
        SDL_Joystick* j = sticks_[size_t(i)];
        JoystickState s;
        if (SDL_JoystickNumAxes(j) >= 2) {
            s.axis_x = SDL_JoystickGetAxis(j, 0);
            s.axis_y = SDL_JoystickGetAxis(j, 1);
        }
        // A pressed hat direction stands for the stick in that direction.
        if (SDL_JoystickNumHats(j) > 0) {
            Uint8 hat = SDL_JoystickGetHat(j, 0);
            if (hat & SDL_HAT_LEFT) s.axis_x = -32768;
            if (hat & SDL_HAT_RIGHT) s.axis_x = 32767;
            if (hat & SDL_HAT_UP) s.axis_y = -32768;
            if (hat & SDL_HAT_DOWN) s.axis_y = 32767;
        }
        int buttons = SDL_JoystickNumButtons(j);
        for (int b = 0; b < buttons && b < max_joystick_buttons; ++b)
            if (SDL_JoystickGetButton(j, b)) s.buttons |= 1u << b;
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
