/*
 * Hands out a function-local static mutex, made on first use.
 */
#include "platform/sdl/sdl_init.h"

namespace vantox {

std::mutex& sdl_subsystem_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace vantox
