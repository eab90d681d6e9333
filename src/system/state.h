#pragma once
// The state of this subsystem, one record owned by Engine.

#include "system/save_state.h"

namespace vantox {

struct SystemState {
    SaveStaging save;
};

}  // namespace vantox
