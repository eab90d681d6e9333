#pragma once
// SDL2, loaded when it is first needed instead of with the program: its audio back ends bring
// some thirty shared libraries, whose loading would otherwise come before main on every start.
// The calls the program makes go through this table.

#include <SDL.h>

#include <mutex>

namespace vantox {

struct SdlLibrary {
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_TLSCleanup) TLSCleanup;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&::SDL_NumJoysticks) NumJoysticks;
    decltype(&::SDL_JoystickOpen) JoystickOpen;
    decltype(&::SDL_JoystickClose) JoystickClose;
    decltype(&::SDL_JoystickUpdate) JoystickUpdate;
    decltype(&::SDL_JoystickNumAxes) JoystickNumAxes;
    decltype(&::SDL_JoystickNumHats) JoystickNumHats;
    decltype(&::SDL_JoystickNumButtons) JoystickNumButtons;
    decltype(&::SDL_JoystickGetAxis) JoystickGetAxis;
    decltype(&::SDL_JoystickGetHat) JoystickGetHat;
    decltype(&::SDL_JoystickGetButton) JoystickGetButton;
    decltype(&::SDL_GetNumAudioDevices) GetNumAudioDevices;
    decltype(&::SDL_GetAudioDeviceName) GetAudioDeviceName;
    // Null where the library is older than this call.
    decltype(&::SDL_GetAudioDeviceSpec) GetAudioDeviceSpec;
};

// Loaded by the first caller, others waiting; null when the library or one of its functions is
// missing (no joysticks and no sound then, as without a device).
const SdlLibrary* sdl_library();

// SDL keeps its hints and its subsystems' reference counts unguarded, and the joysticks start
// on a thread of their own: every hint, subsystem start and subsystem end is made under this
// lock. Nothing holding it waits for another lock.
std::mutex& sdl_subsystem_lock();

}  // namespace vantox
