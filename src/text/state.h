#pragma once
// The state of this subsystem, one record owned by Engine.

namespace vantox {

struct TextState {};

}  // namespace vantox
