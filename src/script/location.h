#pragma once
// Where the current task stands, for the header of script error reports.
#include <cstdint>
#include <string>

namespace vantox {

struct Engine;

// The current task's script file name and the source line of its current instruction; false
// when no task runs or the script tables do not exist yet.
bool script_error_location(const Engine& e, std::string* name, int32_t* line);

}  // namespace vantox
