#pragma once
// Shared libraries opened while the program runs: dependencies that are loaded when first
// needed instead of with the program.

#include <string>

namespace vantox {

// The library of that file name, found as the system finds libraries, and kept loaded for the
// rest of the process; null with the reason in error.
void* open_shared_library(const std::string& file_name, std::string& error);
// The address of a library's symbol; null when it has none.
void* shared_library_symbol(void* library, const char* name);

}  // namespace vantox
