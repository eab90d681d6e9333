#pragma once
// The program's optional parts (the movie decoder, the Flash player) are modules loaded when
// first needed, so that it starts without their libraries.
#include <string>

namespace vantox {

// The entry point named entry of the module file: beside the program first (an installed
// game), else at built (where the build made it: its own programs and tests run from other
// folders). Null, with error saying why, when neither loads. A loaded module stays for the
// process's life.
void* load_module_entry(const std::string& file, const std::string& built, const char* entry, std::string& error);

}  // namespace vantox
