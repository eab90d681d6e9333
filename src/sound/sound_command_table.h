#pragma once
// The sound commands.

#include "script/command_binding.h"
#include "sound/sound.h"

namespace vantox {

inline constexpr CommandBinding kSoundCommands[] = {
    bind<cmd_sound>(),
    bind<cmd_sound_delete>(),
    bind<cmd_sound_info>(),
};

}  // namespace vantox
