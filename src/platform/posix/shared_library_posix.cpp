#include "platform/shared_library.h"

#include <dlfcn.h>

namespace vantox {

void* open_shared_library(const std::string& file_name, std::string& error) {
    // Bound at once, so that a library that lacks a symbol fails here and not in mid-call.
    void* library = ::dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        error = why ? why : file_name + " cannot be loaded";
    }
    return library;
}

void* shared_library_symbol(void* library, const char* name) {
    return library ? ::dlsym(library, name) : nullptr;
}

}  // namespace vantox
