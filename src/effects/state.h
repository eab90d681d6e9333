#pragma once
// The state of this subsystem, one record owned by Engine.

namespace vantox {

struct EffectsState {};

}  // namespace vantox
