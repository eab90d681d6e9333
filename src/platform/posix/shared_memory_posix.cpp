/*
 * Creates POSIX shared memory blocks named after the creating process id, and removes blocks left
 * by processes that have died. create first sweeps out orphans of that name, then makes a fresh
 * object with O_EXCL, sizes and maps it, and wraps it in a block that unmaps and unlinks it when
 * destroyed.
 */
#include "platform/posix/shared_memory_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantox {

namespace {

class PosixSharedBlock final : public SharedBlock {
public:
    PosixSharedBlock(std::string name, uint8_t* data, size_t size) : name_(std::move(name)), data_(data), size_(size) {}
    ~PosixSharedBlock() override {
        ::munmap(data_, size_);
        ::shm_unlink(name_.c_str());
    }
    uint8_t* data() override { return data_; }
    size_t size() const override { return size_; }

private:
    std::string name_;
    uint8_t* data_;
    size_t size_;
};

}  // namespace

void remove_orphaned_blocks(std::string_view name) {
    // Linux keeps the names in /dev/shm; elsewhere nothing is listed and nothing removed.
    DIR* dir = ::opendir("/dev/shm");
    if (!dir) return;
    std::string prefix = std::string(name) + ".";
    while (dirent* entry = ::readdir(dir)) {
        std::string_view n(entry->d_name);
        if (n.size() <= prefix.size() || n.substr(0, prefix.size()) != prefix) continue;
        std::string digits(n.substr(prefix.size()));
        char* end = nullptr;
        long pid = std::strtol(digits.c_str(), &end, 10);
        // Only a suffix that parses whole as a positive number counts as a process id, so
        // "NAME.12x" and "NAME.0" are left alone.
        if (*end != '\0' || pid <= 0) continue;
        // Signal 0 only probes for the process. ESRCH means it is gone, while EPERM (a process of
        // another user) keeps the block.
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            std::string path = "/";
            path += n;
            ::shm_unlink(path.c_str());
        }
    }
    ::closedir(dir);
}

std::unique_ptr<SharedBlock> PosixSharedMemory::create(std::string_view name, size_t size) {
    if (size == 0) return nullptr;
    remove_orphaned_blocks(name);
    std::string full = posix_block_name(name, ::getpid());
    ::shm_unlink(full.c_str());  // left by an earlier run whose id this process now has
    int fd = ::shm_open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    void* p = MAP_FAILED;
    // The descriptor is closed either way, since a mapping that was made keeps the object alive on
    // its own.
    if (::ftruncate(fd, off_t(size)) == 0) p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        ::shm_unlink(full.c_str());
        return nullptr;
    }
    return std::make_unique<PosixSharedBlock>(full, static_cast<uint8_t*>(p), size);
}

uint64_t PosixSharedMemory::capacity() {
    struct statvfs st {};
    // Where the system does not say, the block's own creation is the only check.
    if (::statvfs("/dev/shm", &st) != 0) return UINT64_MAX;
    // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000 bytes.
    return uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
}

}  // namespace vantox
