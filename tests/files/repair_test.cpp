/*
 * Checks compute_crc32 against known values, and checks verify_and_repair_entry. That function
 * tests an entry's bytes against its Adler-32 value and, when they differ, reads the repair record
 * placed after the entry's data in the pack to restore them. Each case builds the pack in memory
 * from good random bytes plus builder::make_repair_record, damages a copy and checks the result: 0
 * for intact, 1 for repaired with the data restored, -1 for refused.
 */
#include <gtest/gtest.h>

#include <random>

#include "builder/pack_writer.h"
#include "base/byte_reader.h"
#include "files/repair.h"
#include "files_fixture.h"

namespace vantox::test {
namespace repair_test {
namespace {

TEST(Crc32, KnownAnswersAcrossTheTailLengths) {
    EXPECT_EQ(compute_crc32(nullptr, 0), 0u);
    const std::string check = "123456789";
    // 0xCBF43926 is the standard CRC-32 check value for "123456789", and empty input gives 0.
    EXPECT_EQ(compute_crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    // Lengths 1-7 leave a tail after the four-byte steps.
    const uint32_t expected[] = {0xE8B7BE43, 0x9E83486D, 0x352441C2, 0xED82CD11, 0x8587D865, 0x4B8E39EF, 0x312A6AA6};
    const std::string abc = "abcdefg";
    for (size_t n = 1; n <= 7; ++n)
        EXPECT_EQ(compute_crc32(reinterpret_cast<const uint8_t*>(abc.data()), n), expected[n - 1]) << n;
}

// The same seed always yields the same bytes, so every case sees fixed data.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

struct DamageCase {
    const char* what;
    size_t size;
    std::vector<std::pair<size_t, size_t>> damage;  // (position, length), bytes inverted
    int expected;
};

class RepairEntry : public GameFolder, public ::testing::WithParamInterface<DamageCase> {};

// The Adler value is taken from the good bytes before any damage, as a stored checksum would be.
TEST_P(RepairEntry, RepairsWhatTheParityAllows) {
    const DamageCase& c = GetParam();
    std::vector<uint8_t> good = random_bytes(c.size, 7);
    uint32_t adler = adler32_of(good);
    std::vector<uint8_t> file = good;
    std::vector<uint8_t> record = builder::make_repair_record(good);
    file.insert(file.end(), record.begin(), record.end());
    PackFile pack = memory_pack(file);
    std::vector<uint8_t> data = good;
    for (auto [pos, len] : c.damage)
        for (size_t i = pos; i < pos + len; ++i) data[i] = uint8_t(~data[i]);
    EXPECT_EQ(verify_and_repair_entry(e(), pack, good.size(), data, adler, "x.bin"), c.expected);
    if (c.expected >= 0) {
        EXPECT_EQ(data, good);
    }
}

// The cases write offsets in 1024-byte steps. Damage at distinct offsets within those steps is
// repaired, even across three blocks. Two blocks damaged at the same offset, or at overlapping
// offsets such as 100–109 and 105–114, are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepairEntry,
    ::testing::Values(DamageCase{"intact", 2500, {}, 0},
                      DamageCase{"last short block", 2500, {{2048 + 400, 1}}, 1},
                      DamageCase{"several bytes in one block", 2500, {{1024 + 3, 40}, {1024 + 900, 2}}, 1},
                      DamageCase{"first block", 1024, {{0, 1024}}, 1},
                      DamageCase{"two blocks at different offsets", 4096, {{10, 5}, {1024 + 500, 8}}, 1},
                      DamageCase{"two runs in one of two blocks", 4096, {{10, 5}, {700, 2}, {2048 + 300, 8}}, 1},
                      DamageCase{"three blocks at different offsets", 4096, {{10, 5}, {1024 + 500, 8}, {3072 + 900, 3}}, 1},
                      DamageCase{"two blocks at the same offset", 2500, {{100, 1}, {1024 + 100, 1}}, -1},
                      DamageCase{"two blocks overlapping", 4096, {{100, 10}, {1024 + 105, 10}}, -1}),
    [](const auto& info) {
        // Turns each case name into a test name, e.g. "last short block" becomes
        // "last_short_block".
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(uint8_t(ch))) ch = '_';
        return n;
    });

TEST_F(GameFolder, IntactEntryReadsNothingBehindTheData) {
    std::vector<uint8_t> data = random_bytes(100, 1);
    PackFile pack = memory_pack(data);  // no repair record at all
    auto* mem = static_cast<MemoryFile*>(pack.file.get());
    // Intact data returns 0 without a single read of the pack, so the record is read only after
    // the check fails.
    EXPECT_EQ(verify_and_repair_entry(e(), pack, data.size(), data, adler32_of(data), "a"), 0);
    EXPECT_EQ(mem->reads, 0);
}

TEST_F(GameFolder, RecordsThatCannotServeRefuseRepair) {
    std::vector<uint8_t> good = random_bytes(2500, 3);
    uint32_t adler = adler32_of(good);
    std::vector<uint8_t> damaged = good;
    damaged[5] ^= 0xFF;
    auto with_record = [&](std::vector<uint8_t> record) {
        std::vector<uint8_t> file = good;
        file.insert(file.end(), record.begin(), record.end());
        std::vector<uint8_t> data = damaged;
        PackFile pack = memory_pack(file);
        return verify_and_repair_entry(e(), pack, good.size(), data, adler, "a");
    };
    std::vector<uint8_t> record = builder::make_repair_record(good);
    std::vector<uint8_t> no_parity = {0, 0, 0, 0};
    std::vector<uint8_t> short_parity = record;
    put_u32(short_parity.data(), 512);
    std::vector<uint8_t> wrong_count = record;
    put_u32(wrong_count.data() + 4, 0x80000001u);
    std::vector<uint8_t> truncated(record.begin(), record.begin() + 20);
    // Every variant follows the same good bytes with one flipped byte. The unaltered record
    // repairs it. A record of zeros, one with 512 in its first word or 0x80000001 in its second,
    // one cut to 20 bytes, or no record at all is refused.
    EXPECT_EQ(with_record(record), 1);
    EXPECT_EQ(with_record(no_parity), -1);
    EXPECT_EQ(with_record(short_parity), -1);
    EXPECT_EQ(with_record(wrong_count), -1);
    EXPECT_EQ(with_record(truncated), -1);
    EXPECT_EQ(with_record({}), -1);
}

}  // namespace
}  // namespace repair_test
}  // namespace vantox::test
