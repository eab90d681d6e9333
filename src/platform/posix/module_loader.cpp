#include "platform/module_loader.h"

#include <dlfcn.h>

// Built into the movie module too, which loads its demuxer library through it: nothing here
// may need more than the C library.
namespace vantox {

void* load_library(const std::string& file, std::string& error) {
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        error = why ? why : file + " cannot be loaded";
    }
    return library;
}

void* library_symbol(void* library, const char* name) { return library ? ::dlsym(library, name) : nullptr; }

}  // namespace vantox
