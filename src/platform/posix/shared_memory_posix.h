#pragma once
// Shared memory on POSIX (shm_open). A POSIX name outlives its processes, and two engines
// started at once must not meet in one block, so the system name carries the creating
// process's id: "/NAME.PID". The compiler, started by the engine, finds it by its parent's id.
// Blocks whose creator has died are removed when the next block of that name is made.

#include <sys/types.h>

#include <string>

#include "platform/shared_memory.h"

namespace vantox {

// Header-only, so the compiler side (tools/builder) names blocks the same way.
inline std::string posix_block_name(std::string_view name, pid_t creator) {
    // Appended in order: a literal put before a string trips a false overlap warning of GCC 12.
    std::string block("/");
    block.append(name).append(".").append(std::to_string(long(creator)));
    return block;
}

class PosixSharedMemory final : public SharedMemory {
public:
    std::unique_ptr<SharedBlock> create(std::string_view name, size_t size) override;
    // The free space of the file system that holds the blocks (/dev/shm on Linux).
    uint64_t capacity() override;
};

// Removes the blocks of that name whose creating process no longer runs.
void remove_orphaned_blocks(std::string_view name);

}  // namespace vantox
