#pragma once
// The script commands that create, change, delete and query layers, and those of the image
// archive; and the value operators that combine a stored value with an argument's operator
// (the movie, Flash and variable commands use them too).
#include <cstdint>
#include <string_view>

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

int cmd_layer_image(Engine& e);            // code 1
int cmd_delete_layer(Engine& e);           // code 3
int cmd_query_layer(Engine& e);            // code 4
int cmd_image_archive_load(Engine& e);     // code 92
int cmd_image_archive_release(Engine& e);  // code 93
int cmd_image_archive_info(Engine& e);     // code 94

}  // namespace vantox
