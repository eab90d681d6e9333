#pragma once
// The layer and image-archive commands.

#include "graphics/layer_commands.h"
#include "script/command_binding.h"

namespace vantox {

inline constexpr CommandBinding kGraphicsCommands[] = {
    {"layer", "cmd_layer_image", cmd_layer_image},
    {"layerdel", "cmd_delete_layer", cmd_delete_layer},
    {"layerinfo", "cmd_query_layer", cmd_query_layer},
    {"archive", "cmd_image_archive_load", cmd_image_archive_load},
    {"archivefree", "cmd_image_archive_release", cmd_image_archive_release},
    {"archiveinfo", "cmd_image_archive_info", cmd_image_archive_info},
};

}  // namespace vantox
