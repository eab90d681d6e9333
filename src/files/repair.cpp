#include "files/repair.h"

#include <zlib.h>

#include <array>
#include <vector>

#include "base/byte_reader.h"
#include "base/crc32.h"
#include "base/format_constants.h"
#include "core/engine.h"
#include "core/log.h"

namespace vantox {

namespace {

constexpr size_t kBlock = formats::kRepairBlockSize;
// The search over several failing blocks gives up after checking this many bytes, so that a
// badly damaged entry costs milliseconds, not minutes.
constexpr size_t kRepairSearchBudget = size_t(16) << 20;
constexpr size_t kMaxRepairRuns = 20;

// Log lines (Shift-JIS): "[%s] ファイルに破損が見つかりました。修復を試みます。" and
// "[%s] ファイルの修復に成功しました。"
constexpr const char* kRepairStartLog =
    "[%s] \x83t\x83@\x83" "C\x83\x8b\x82\xc9\x94j\x91\xb9\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb5"
    "\x82\xbd\x81" "B\x8f" "C\x95\x9c\x82\xf0\x8e\x8e\x82\xdd\x82\xdc\x82\xb7\x81" "B";
constexpr const char* kRepairDoneLog =
    "[%s] \x83t\x83@\x83" "C\x83\x8b\x82\xcc\x8f" "C\x95\x9c\x82\xc9\x90\xac\x8c\xf7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B";

struct Run {
    size_t first;
    size_t end;  // one past the last position
};

uint16_t block_crc16(std::span<const uint8_t> data, size_t b) {
    size_t start = b * kBlock;
    size_t len = std::min(kBlock, data.size() - start);
    return uint16_t(compute_crc32(data.data() + start, len));
}

size_t block_length(size_t total, size_t b) { return std::min(kBlock, total - b * kBlock); }

// Flips the bytes of block b at the run's positions by the parity difference.
void apply_run(std::span<uint8_t> data, size_t b, const Run& run, const std::array<uint8_t, kBlock>& diff) {
    for (size_t j = run.first; j < run.end; ++j) data[b * kBlock + j] ^= diff[j];
}

// Gives each failing block, in order, a subset of the runs not yet taken that makes its CRC
// match; the last block takes all the rest. CRC-16 matches by chance rarely, so few subsets
// survive to the next block.
struct Search {
    std::span<uint8_t> data;
    std::span<const uint16_t> crcs;
    const std::array<uint8_t, kBlock>& diff;
    const std::vector<size_t>& failing;
    const std::vector<Run>& runs;
    size_t work = 0;  // bytes touched so far

    void apply(size_t b, uint32_t subset) {
        for (size_t r = 0; r < runs.size(); ++r)
            if (subset >> r & 1) {
                apply_run(data, b, runs[r], diff);
                work += runs[r].end - runs[r].first;
            }
    }

    bool fixes(size_t b, uint32_t subset) {
        apply(b, subset);
        work += block_length(data.size(), b);
        if (block_crc16(data, b) == crcs[b]) return true;
        apply(b, subset);
        return false;
    }

    bool assign(size_t f, uint32_t remaining) {
        size_t b = failing[f];
        size_t len = block_length(data.size(), b);
        uint32_t eligible = 0;
        for (size_t r = 0; r < runs.size(); ++r)
            if ((remaining >> r & 1) && runs[r].end <= len) eligible |= uint32_t(1) << r;
        if (f + 1 == failing.size()) return eligible == remaining && remaining != 0 && fixes(b, remaining);
        // Every non-empty subset of the eligible runs, leaving at least one run for each later block.
        for (uint32_t subset = eligible; subset != 0; subset = (subset - 1) & eligible) {
            if (work >= kRepairSearchBudget) return false;
            if (size_t(__builtin_popcount(remaining & ~subset)) < failing.size() - f - 1) continue;
            if (!fixes(b, subset)) continue;
            if (assign(f + 1, remaining & ~subset)) return true;
            apply(b, subset);
        }
        return false;
    }
};

}  // namespace

uint32_t compute_crc32(const uint8_t* data, size_t length) { return crc32_of(data, length); }

uint32_t adler32_of(std::span<const uint8_t> data) {
    uLong a = ::adler32(0L, Z_NULL, 0);
    const uint8_t* p = data.data();
    size_t n = data.size();
    while (n > 0) {
        uInt chunk = n > (1u << 30) ? (1u << 30) : uInt(n);
        a = ::adler32(a, p, chunk);
        p += chunk;
        n -= chunk;
    }
    return uint32_t(a);
}

bool repair_blocks(std::span<uint8_t> data, std::span<const uint16_t> block_crcs, std::span<const uint8_t> parity) {
    size_t blocks = (data.size() + kBlock - 1) / kBlock;
    if (block_crcs.size() != blocks || parity.size() < kBlock) return false;
    // diff[j]: stored parity XOR the parity of the data as it stands; non-zero where damaged.
    std::array<uint8_t, kBlock> diff{};
    for (size_t j = 0; j < kBlock; ++j) diff[j] = parity[j];
    for (size_t i = 0; i < data.size(); ++i) diff[i % kBlock] ^= data[i];

    std::vector<size_t> failing;
    for (size_t b = 0; b < blocks; ++b)
        if (block_crc16(data, b) != block_crcs[b]) failing.push_back(b);
    if (failing.empty()) return true;

    if (failing.size() == 1) {
        size_t b = failing[0];
        size_t len = block_length(data.size(), b);
        for (size_t j = 0; j < len; ++j) data[b * kBlock + j] ^= diff[j];
        if (block_crc16(data, b) == block_crcs[b]) return true;
        for (size_t j = 0; j < len; ++j) data[b * kBlock + j] ^= diff[j];
        return false;
    }

    // Several failing blocks: damage in different blocks at different positions shows as
    // separate runs of parity differences; find which block each run belongs to.
    std::vector<Run> runs;
    for (size_t j = 0; j < kBlock;) {
        if (diff[j] == 0) { ++j; continue; }
        size_t start = j;
        while (j < kBlock && diff[j] != 0) ++j;
        runs.push_back({start, j});
    }
    // Each failing block needs a run of its own; more runs than a mask holds cannot be searched.
    if (runs.size() < failing.size() || runs.size() > kMaxRepairRuns) return false;
    Search s{data, block_crcs, diff, failing, runs};
    return s.assign(0, uint32_t((uint64_t(1) << runs.size()) - 1));
}

int verify_and_repair_entry(Engine& e, const PackFile& pack, uint64_t record_pos, std::span<uint8_t> data,
                            uint32_t expected_adler, std::string_view name) {
    if (adler32_of(data) == expected_adler) return 0;
    uint8_t head[8];
    if (!pack.read(record_pos, head, 4)) return -1;
    ByteReader h(head, 4);
    uint32_t parity_length = h.u32();
    if (parity_length == 0) return -1;
    if (!pack.read(record_pos + 4, head + 4, 4)) return -1;
    ByteReader n_reader(head + 4, 4);
    uint64_t block_count = n_reader.u32();
    write_log(e, "", kRepairStartLog, {name});
    // A record that does not describe this entry cannot serve; the counts come from the file.
    uint64_t expected_blocks = (uint64_t(data.size()) + kBlock - 1) / kBlock;
    if (parity_length < kBlock || block_count != expected_blocks) return -1;
    std::vector<uint8_t> raw(size_t(block_count) * 2 + kBlock);
    if (!pack.read(record_pos + 8, raw.data(), raw.size())) return -1;
    ByteReader r(raw.data(), raw.size());
    std::vector<uint16_t> crcs(static_cast<size_t>(block_count));
    for (uint16_t& c : crcs) c = r.u16();
    std::span<const uint8_t> parity = r.bytes(kBlock);
    if (r.failed()) return -1;
    if (!repair_blocks(data, crcs, parity) || adler32_of(data) != expected_adler) return -1;
    write_log(e, "", kRepairDoneLog, {name});
    return 1;
}

}  // namespace vantox
