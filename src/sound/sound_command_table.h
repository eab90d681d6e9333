#pragma once
// The sound, movie and Flash commands.

#include "script/command_binding.h"
#include "sound/flash.h"
#include "sound/movie.h"
#include "sound/sound.h"

namespace vantox {

inline constexpr CommandBinding kSoundCommands[] = {
    {"flash", "cmd_flash_open", cmd_flash_open},
    {"flashclose", "cmd_flash_close", cmd_flash_close},
    {"flashinfo", "cmd_flash_info", cmd_flash_info},
    {"movie", "cmd_movie", cmd_movie},
    {"moviestop", "cmd_movie_stop", cmd_movie_stop},
    {"movieinfo", "cmd_movie_info", cmd_movie_info},
    {"sound", "cmd_sound", cmd_sound},
    {"sounddel", "cmd_sound_delete", cmd_sound_delete},
    {"soundinfo", "cmd_sound_info", cmd_sound_info},
};

}  // namespace vantox
