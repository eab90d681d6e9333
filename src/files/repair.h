#pragma once
// Check and repair of pack entries. An entry's stored bytes carry an Adler-32; behind them a
// repair record may follow: the low 16 bits of the CRC-32 of each 1024-byte block and one XOR
// parity block over all blocks, which rebuilds damaged bytes from the other blocks.

#include <cstdint>
#include <span>
#include <string_view>

#include "files/pack_file.h"

namespace vantox {

struct Engine;

uint32_t compute_crc32(const uint8_t* data, size_t length);
uint32_t adler32_of(std::span<const uint8_t> data);

// Rebuilds the failing blocks of data from the parity. One failing block is rebuilt at every
// position where the parity disagrees; with several, each run of disagreeing positions is given
// to one failing block, and only an assignment after which every block CRC matches is kept.
// block_crcs has one entry per block, parity 1024 bytes. Returns true when every block CRC
// matches afterwards (data is unchanged otherwise).
bool repair_blocks(std::span<uint8_t> data, std::span<const uint16_t> block_crcs, std::span<const uint8_t> parity);

// 0 intact; 1 damaged and repaired in place; -1 damaged beyond repair. record_pos is the
// position in the pack of the repair record, directly after the entry's stored bytes.
int verify_and_repair_entry(Engine& e, const PackFile& pack, uint64_t record_pos, std::span<uint8_t> data,
                            uint32_t expected_adler, std::string_view name);

}  // namespace vantox
