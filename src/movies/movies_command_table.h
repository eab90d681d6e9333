#pragma once
// The movie and Flash movie commands.

#include "script/command_binding.h"
#include "movies/flash.h"
#include "movies/movie.h"

namespace vantox {

inline constexpr CommandBinding kMoviesCommands[] = {
    {17, "cmd_flash_open", cmd_flash_open},
    {18, "cmd_flash_close", cmd_flash_close},
    {19, "cmd_flash_info", cmd_flash_info},
    {56, "cmd_movie", cmd_movie},
    {57, "cmd_movie_stop", cmd_movie_stop},
    {58, "cmd_movie_info", cmd_movie_info},
};

}  // namespace vantox
