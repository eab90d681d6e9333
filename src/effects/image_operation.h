#pragma once
// The layer image-operation command: one filter, colour operation, resize, rotation, blend,
// trim, canvas growth, copy, exchange, sprite paste or line of text applied to a layer, the
// result replacing the layer or going into a second one; and the layer exchange.
#include <cstdint>

#include "script/command_handler.h"

namespace vantox {

struct Engine;
struct ObjectNode;

VANTOX_COMMAND_HANDLER("layerop", cmd_layer_image_operation);
// The command on the arguments decoded last (e.script.args).
int run_layer_image_operation(Engine& e);

// Exchanges two layers' names and places in the z order, so each name then shows the other's
// image. mode 1: the positions stay with the names; mode 2: all display attributes do. 0.
int swap_layers(Engine& e, ObjectNode* a, ObjectNode* b, int mode);
// Exchanges the two nodes' order keys, each relinked under its own parent. False when either
// node is null.
bool swap_layer_positions(ObjectNode* a, ObjectNode* b);

}  // namespace vantox
