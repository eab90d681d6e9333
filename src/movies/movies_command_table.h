#pragma once
// The movie and Flash movie commands.

#include "script/command_binding.h"
#include "movies/flash.h"
#include "movies/movie.h"

namespace vantox {

inline constexpr CommandBinding kMoviesCommands[] = {
    bind<cmd_flash_open>(),
    bind<cmd_flash_close>(),
    bind<cmd_flash_info>(),
    bind<cmd_movie>(),
    bind<cmd_movie_stop>(),
    bind<cmd_movie_info>(),
};

}  // namespace vantox
