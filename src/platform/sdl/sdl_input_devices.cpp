#include "platform/sdl/sdl_input_devices.h"

#include <SDL.h>

namespace vantox {

SdlInputDevices::SdlInputDevices() {
    // The game reads controllers while its window is in the background too, as on the
    // platform the engine came from.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL would turn SIGINT and SIGTERM into quit events that nobody reads here, leaving the
    // process unkillable by a plain kill or a session logout.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    initialised_ = true;
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n && count_ < max_joysticks; ++i)
        if (SDL_Joystick* j = SDL_JoystickOpen(i)) sticks_[size_t(count_++)] = j;
}

SdlInputDevices::~SdlInputDevices() {
    for (int32_t i = 0; i < count_; ++i) SDL_JoystickClose(sticks_[size_t(i)]);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void SdlInputDevices::poll() {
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
    if (j < 0 || j >= count_) return false;
    out = states_[size_t(j)];
    return true;
}

}  // namespace vantox
