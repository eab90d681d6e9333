#pragma once
// SDL keeps its subsystems' reference counts unguarded, and the joysticks start on a thread of
// their own: every SDL_InitSubSystem and SDL_QuitSubSystem is made under this lock.

#include <mutex>

namespace vantox {

std::mutex& sdl_subsystem_lock();

}  // namespace vantox
