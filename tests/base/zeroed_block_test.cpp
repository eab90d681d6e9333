// A zeroed block reads as zero however it was used before: a block allocated again after
// writes is a new zeroed one, and a cleared block is empty.
#include <gtest/gtest.h>

#include "base/zeroed_block.h"

namespace vantox {
namespace zeroed_block_test {
namespace {

TEST(ZeroedBlock, EveryAllocationReadsZero) {
    ZeroedBlock b;
    EXPECT_TRUE(b.empty());
    for (size_t size : {size_t(0), size_t(5), size_t(640) * 4 * 481 + 4, size_t(3) << 20}) {
        ASSERT_TRUE(b.allocate(size)) << size;
        ASSERT_EQ(b.size(), size);
        ASSERT_NE(b.data(), nullptr);
        for (size_t i = 0; i < size; i += 997) ASSERT_EQ(b.data()[i], 0) << size << " " << i;
        if (size > 0) {
            ASSERT_EQ(b.data()[size - 1], 0);
            for (size_t i = 0; i < size; i += 4096) b.data()[i] = 0xAB;
            b.data()[size - 1] = 0xCD;
        }
    }
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.data(), nullptr);
}

}  // namespace
}  // namespace zeroed_block_test
}  // namespace vantox
