#pragma once
// The layer image operation.

#include "effects/image_operation.h"
#include "script/command_binding.h"

namespace vantox {

inline constexpr CommandBinding kEffectsCommands[] = {
    bind<cmd_layer_image_operation>(),
};

}  // namespace vantox
