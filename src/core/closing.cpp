/*
 * Sets the engine's closing flag to 1; the reason given is not stored.
 */
#include "core/closing.h"

#include "core/engine.h"

namespace vantox {

void request_close(Engine& e, CloseReason) { e.core.closing_flag = 1; }

}  // namespace vantox
