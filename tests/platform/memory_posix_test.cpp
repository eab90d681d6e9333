// Backing memory ahead of its first write leaves what it holds as it was, the bytes around an
// unaligned block included, and does nothing for null or small blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/memory.h"

namespace vantox {
namespace memory_posix_test {
namespace {

TEST(PrefaultMemory, ContentsAndNeighboursStayAsTheyWere) {
    std::vector<uint8_t> bytes(size_t(3) << 20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 12));
    const std::vector<uint8_t> before = bytes;
    struct Case {
        size_t offset, size;
    };
    for (Case c : {Case{0, bytes.size()}, Case{4095, (size_t(1) << 20) + 3}, Case{12345, kPrefaultMinBytes},
                   Case{100, kPrefaultMinBytes - 1}}) {
        prefault_memory(bytes.data() + c.offset, c.size);
        ASSERT_EQ(bytes, before) << c.offset << " " << c.size;
    }
    prefault_memory(nullptr, size_t(1) << 20);
    // A fresh block from the allocator reads as it was handed over, then takes writes.
    auto* fresh = static_cast<uint8_t*>(std::calloc(size_t(1) << 21, 1));
    ASSERT_NE(fresh, nullptr);
    prefault_memory(fresh, size_t(1) << 21);
    for (size_t i = 0; i < (size_t(1) << 21); i += 4096) ASSERT_EQ(fresh[i], 0) << i;
    fresh[(size_t(1) << 21) - 1] = 9;
    EXPECT_EQ(fresh[(size_t(1) << 21) - 1], 9);
    std::free(fresh);
}

}  // namespace
}  // namespace memory_posix_test
}  // namespace vantox
