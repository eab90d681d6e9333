#include "platform/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

namespace vantox {

namespace {

std::string folder_of_program() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string path(buf, size_t(n));
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

void* load_module_entry(const std::string& file, const std::string& built, const char* entry, std::string& error) {
    for (const std::string& path : {folder_of_program() + file, built}) {
        if (path.empty() || ::access(path.c_str(), R_OK) != 0) continue;
        void* module = load_library(path, error);
        if (!module) return nullptr;
        void* fn = library_symbol(module, entry);
        if (!fn) error = path + " has no " + entry;
        return fn;
    }
    error = file + " is not installed beside the program";
    return nullptr;
}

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
