#include "platform/module_loader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/carried_module.h"

namespace vantox {

namespace {

std::string folder_of_program() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string path(buf, size_t(n));
    return path.substr(0, path.rfind('/') + 1);
}

bool read_at(int fd, uint64_t at, uint8_t* out, size_t n) {
    while (n > 0) {
        ssize_t got = ::pread(fd, out, n, off_t(at));
        if (got <= 0) return false;
        out += got;
        at += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

// The module as a file the loader can open: a copy of the bytes a single-file game carries, in
// memory. Empty when the program carries no such module; error says why a carried one fails.
// The descriptor stays open for the process's life: the loader knows a module by its path, and a
// later module given a closed descriptor's number would be taken for this one.
std::string carried_module_path(const std::string& file, std::string& error) {
    int exe = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (exe < 0) return std::string();
    struct stat st {};
    std::optional<CarriedModule> found;
    std::vector<uint8_t> bytes;
    if (::fstat(exe, &st) == 0) {
        found = find_carried_module(uint64_t(st.st_size), [exe](uint64_t at, uint8_t* out, size_t n) {
            return read_at(exe, at, out, n);
        }, file);
        if (found) {
            bytes.resize(found->size);
            if (!read_at(exe, found->offset, bytes.data(), bytes.size())) error = file + " cannot be read from the program";
        }
    }
    ::close(exe);
    if (!found || !error.empty()) return std::string();
    int fd = ::memfd_create(file.c_str(), MFD_CLOEXEC);
    if (fd < 0) {
        error = file + " cannot be put into memory to load it";
        return std::string();
    }
    for (size_t done = 0; done < bytes.size();) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put <= 0) {
            ::close(fd);
            error = file + " cannot be put into memory to load it";
            return std::string();
        }
        done += size_t(put);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

void* load_module_entry(const std::string& file, const std::string& built, const char* entry, std::string& error) {
    // A carried module that cannot be put into memory leaves the file beside the program to try.
    std::string carried_error;
    const std::string carried = carried_module_path(file, carried_error);
    for (const std::string& path : {carried, folder_of_program() + file, built}) {
        if (path.empty() || ::access(path.c_str(), R_OK) != 0) continue;
        void* module = load_library(path, error);
        if (!module) return nullptr;
        void* fn = library_symbol(module, entry);
        if (!fn) error = path + " has no " + entry;
        return fn;
    }
    error = carried_error.empty() ? file + " is not installed beside the program" : carried_error;
    return nullptr;
}

}  // namespace vantox
