#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

// Linux 5.14; older headers lack the name, older kernels answer EINVAL, which is ignored.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace vantox {

void prefault_memory(void* data, size_t bytes) {
    if (!data || bytes < kPrefaultMinBytes) return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // Whole pages around the block: they belong to the same mapping, and populating a page
    // leaves whatever else it holds as it was.
    uintptr_t first = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace vantox
