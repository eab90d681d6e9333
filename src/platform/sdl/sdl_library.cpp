/*
 * Opens SDL2 with dlopen on first use and fills the function table from its symbols; the table is
 * handed out only when every required symbol was found.
 */
#include "platform/sdl/sdl_library.h"

#include <dlfcn.h>

namespace vantox {

namespace {

constexpr const char* kSdlLibraryFile = "libSDL2-2.0.so.0";

template <typename Fn>
bool resolve(void* handle, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    return fn != nullptr;
}

// Never unloaded: SDL's threads and hints live as long as the process.
const SdlLibrary* load() {
    // RTLD_NOW binds every symbol at load, and RTLD_LOCAL keeps SDL's symbols out of the global
    // namespace for later loads.
    void* h = dlopen(kSdlLibraryFile, RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    static SdlLibrary lib;
    // The && chain stops at the first missing symbol, and the table is then not handed out.
    bool ok = resolve(h, "SDL_SetHint", lib.SetHint) && resolve(h, "SDL_InitSubSystem", lib.InitSubSystem) &&
              resolve(h, "SDL_QuitSubSystem", lib.QuitSubSystem) && resolve(h, "SDL_TLSCleanup", lib.TLSCleanup) &&
              resolve(h, "SDL_OpenAudioDevice", lib.OpenAudioDevice) &&
              resolve(h, "SDL_PauseAudioDevice", lib.PauseAudioDevice) &&
              resolve(h, "SDL_CloseAudioDevice", lib.CloseAudioDevice) &&
              resolve(h, "SDL_NumJoysticks", lib.NumJoysticks) && resolve(h, "SDL_JoystickOpen", lib.JoystickOpen) &&
              resolve(h, "SDL_JoystickClose", lib.JoystickClose) &&
              resolve(h, "SDL_JoystickUpdate", lib.JoystickUpdate) &&
              resolve(h, "SDL_JoystickNumAxes", lib.JoystickNumAxes) &&
              resolve(h, "SDL_JoystickNumHats", lib.JoystickNumHats) &&
              resolve(h, "SDL_JoystickNumButtons", lib.JoystickNumButtons) &&
              resolve(h, "SDL_JoystickGetAxis", lib.JoystickGetAxis) &&
              resolve(h, "SDL_JoystickGetHat", lib.JoystickGetHat) &&
              resolve(h, "SDL_JoystickGetButton", lib.JoystickGetButton) &&
              resolve(h, "SDL_GetNumAudioDevices", lib.GetNumAudioDevices) &&
              resolve(h, "SDL_GetAudioDeviceName", lib.GetAudioDeviceName);
    // Optional: it sits outside the chain, so a library without it still loads and the entry stays
    // null.
    resolve(h, "SDL_GetAudioDeviceSpec", lib.GetAudioDeviceSpec);
    return ok ? &lib : nullptr;
}

}  // namespace

const SdlLibrary* sdl_library() {
    // Initialised once: a null result stays null, and later calls never try loading again.
    static const SdlLibrary* const lib = load();
    return lib;
}

std::mutex& sdl_subsystem_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace vantox
