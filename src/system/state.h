#pragma once
// The state of this subsystem, one record owned by Engine.

#include "system/save_state.h"
#include "system/save_writer.h"

namespace vantox {

struct SystemState {
    SaveStaging save;
    // Last: it waits for a write in progress before the staging it came from goes.
    SaveWriter save_writer;
};

}  // namespace vantox
