#pragma once
// The script commands that create, change, delete and query layers, and those of the image
// archive; and the value operators that combine a stored value with an argument's operator
// (the movie, Flash and variable commands use them too).
#include <cstdint>
#include <string_view>

#include "script/command_handler.h"

namespace vantox {

struct Engine;
struct ObjectNode;

// The plain operator, combine_value, is the script machine's (script/machine_commands.h).
// As combine_value, then limited: += at most max, -= at least min, *= and /= to both; = is
// not limited.
int64_t combine_value_clamped(uint32_t op, int64_t current, int64_t operand, int64_t min, int64_t max);
// As combine_value, then -=, *= and /= at least min.
int64_t combine_value_at_least(uint32_t op, int64_t current, int64_t operand, int64_t min);

// A group layer at path (resolved to the layer root) with a zeroed width x height canvas, its
// whole rectangle dirty. The new node, or null after a report.
ObjectNode* create_group_layer(Engine& e, std::string_view path, int64_t width, int64_t height, int64_t order_key);

VANTOX_COMMAND_HANDLER("layer", cmd_layer_image);
VANTOX_COMMAND_HANDLER("layerdel", cmd_delete_layer);
VANTOX_COMMAND_HANDLER("layerinfo", cmd_query_layer);
VANTOX_COMMAND_HANDLER("archive", cmd_image_archive_load);
VANTOX_COMMAND_HANDLER("archivefree", cmd_image_archive_release);
VANTOX_COMMAND_HANDLER("archiveinfo", cmd_image_archive_info);

}  // namespace vantox
