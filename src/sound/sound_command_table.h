#pragma once
// The sound commands.

#include "script/command_binding.h"
#include "sound/sound.h"

namespace vantox {

inline constexpr CommandBinding kSoundCommands[] = {
    {"sound", "cmd_sound", cmd_sound},
    {"sounddel", "cmd_sound_delete", cmd_sound_delete},
    {"soundinfo", "cmd_sound_info", cmd_sound_info},
};

}  // namespace vantox
