#include "script/location.h"

#include "core/engine.h"

namespace vantox {

bool script_error_location(const Engine&, std::string*, int32_t*) { return false; }

}  // namespace vantox
