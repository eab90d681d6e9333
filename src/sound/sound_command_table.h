#pragma once
// The sound commands.

#include "script/command_binding.h"
#include "sound/sound.h"

namespace vantox {

inline constexpr CommandBinding kSoundCommands[] = {
    {72, "cmd_sound", cmd_sound},
    {73, "cmd_sound_delete", cmd_sound_delete},
    {74, "cmd_sound_info", cmd_sound_info},
};

}  // namespace vantox
