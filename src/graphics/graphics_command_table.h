#pragma once
// The layer and image-archive commands.

#include "graphics/layer_commands.h"
#include "script/command_binding.h"

namespace vantox {

inline constexpr CommandBinding kGraphicsCommands[] = {
    {1, "cmd_layer_image", cmd_layer_image},
    {3, "cmd_delete_layer", cmd_delete_layer},
    {4, "cmd_query_layer", cmd_query_layer},
    {92, "cmd_image_archive_load", cmd_image_archive_load},
    {93, "cmd_image_archive_release", cmd_image_archive_release},
    {94, "cmd_image_archive_info", cmd_image_archive_info},
};

}  // namespace vantox
