#pragma once
// An open pack: a host file and the position where the pack starts in it (0, or behind the
// executable's image when the pack is appended). Every read is relative to the pack's start
// and checked against the file's end.

#include <cstdint>
#include <memory>

#include "platform/host_files.h"

namespace vantox {

struct PackFile {
    std::unique_ptr<HostFile> file;
    uint64_t base = 0;  // the pack's start in the file
    uint64_t size = 0;  // bytes from base to the end of the file
    bool is_executable = false;

    // Exactly n bytes at pos (relative to the pack's start), or false.
    bool read(uint64_t pos, void* buf, size_t n) const {
        if (!file || pos > size || n > size - pos) return false;
        return file->read_exact(base + pos, buf, n);
    }
    void close() { file.reset(); }
};

}  // namespace vantox
