/*
 * Gathers the layer and image-archive command handlers into one compile-time table, each entry
 * made by bind from its handler.
 */
#pragma once
// The layer and image-archive commands.

#include "graphics/layer_commands.h"
#include "script/command_binding.h"

namespace vantox {

inline constexpr CommandBinding kGraphicsCommands[] = {
    bind<cmd_layer_image>(),
    bind<cmd_delete_layer>(),
    bind<cmd_query_layer>(),
    bind<cmd_image_archive_load>(),
    bind<cmd_image_archive_release>(),
    bind<cmd_image_archive_info>(),
};

}  // namespace vantox
