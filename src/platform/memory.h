#pragma once
// Backing fresh memory in one call. A large block from the allocator is mapped but not yet
// backed: its first write takes one fault per page, and on a virtual machine each fault costs
// tens of microseconds, so filling a frame-sized buffer page by page costs milliseconds where
// backing it in one request costs a fraction of one. Contents are unchanged.
#include <cstddef>

namespace vantox {

// Blocks smaller than this are left alone: they sit in pages already in use.
inline constexpr size_t kPrefaultMinBytes = size_t(64) * 1024;

// Asks the system to back the pages of [data, data + bytes) for writing now. Only a hint: does
// nothing where the system cannot, and for blocks below kPrefaultMinBytes.
void prefault_memory(void* data, size_t bytes);

}  // namespace vantox
