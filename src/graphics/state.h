#pragma once
// The state of this subsystem, one record owned by Engine.

#include "graphics/image_state.h"

namespace vantox {

struct GraphicsState {
    ImageState images;
};

}  // namespace vantox
