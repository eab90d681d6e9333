#pragma once
// The movie and Flash movie commands.

#include "script/command_binding.h"
#include "movies/flash.h"
#include "movies/movie.h"

namespace vantox {

inline constexpr CommandBinding kMoviesCommands[] = {
    {"flash", "cmd_flash_open", cmd_flash_open},
    {"flashclose", "cmd_flash_close", cmd_flash_close},
    {"flashinfo", "cmd_flash_info", cmd_flash_info},
    {"movie", "cmd_movie", cmd_movie},
    {"moviestop", "cmd_movie_stop", cmd_movie_stop},
    {"movieinfo", "cmd_movie_info", cmd_movie_info},
};

}  // namespace vantox
