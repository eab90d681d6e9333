#pragma once
// The program's optional parts (the movie decoder, the Flash player) are modules loaded when
// first needed, so that it starts without their libraries; so are the libraries a part needs
// only for some files (the movie decoder's demuxers).
#include <string>

namespace vantox {

// The entry point named entry of the module file: the copy a single-file game carries in its
// own file first, else the file beside the program (a game's folder, or the build's folder of
// the program), else at built when not empty (the build's copy, for test programs that link a
// backend and run from elsewhere). Null, with error saying why, when none loads. A loaded module
// stays for the process's life.
void* load_module_entry(const std::string& file, const std::string& built, const char* entry, std::string& error);

// A library of the system by its file name, found where the system's loader looks, and kept for
// the process's life: null, with error saying why, when it does not load.
void* load_library(const std::string& file, std::string& error);
// The named symbol of a loaded module or library; null when it has none.
void* library_symbol(void* library, const char* name);

}  // namespace vantox
