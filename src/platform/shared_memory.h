#pragma once
// Named shared memory that another process (the script compiler) opens by the same name. The
// creator owns the name: destroying the block unmaps it and removes the name, so a block never
// outlives the run that made it, whatever way the run ends its use of it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vantox {

class SharedBlock {
public:
    virtual ~SharedBlock() = default;
    virtual uint8_t* data() = 0;
    virtual size_t size() const = 0;
};

class SharedMemory {
public:
    virtual ~SharedMemory() = default;
    // A new zero-filled block of that name and size, replacing a stale one a killed run left;
    // null when it cannot be made.
    virtual std::unique_ptr<SharedBlock> create(std::string_view name, size_t size) = 0;
    // The most bytes a new block can hold now. A block is backed by memory only as it is
    // written, so one larger than this may still be made but fails when filled.
    virtual uint64_t capacity() = 0;
};

}  // namespace vantox
