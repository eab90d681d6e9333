#pragma once
// Layouts and constants of the files a game is made of. The engine reads them and the
// game-data builder (tools/builder) writes them; both take their numbers from here so the two
// cannot drift apart. One section per family of files.

#include <cstdint>

namespace vantox::formats {

// --- Settings: vtcfg.dat and vtbin\vtcfg.vbn -------------------------------------------------

// --- Error texts: vtbin\vte.vbn ---------------------------------------------------------------

// --- Packs (.vpf), update packs and the executable trailer ------------------------------------

// --- Compiled data: vtc, vtt, vtt_list, vtl, vtv and the scripts vtt%05d -----------------------

// --- Image archives of paired JPEG images ----------------------------------------------------
// Header: 8 bytes unread, u32 image count, u32 alpha flag, three u32 header values, 4 bytes
// unread; then u32 tables of n stream offsets, n colour sizes and n alpha sizes. Every byte of
// a stream is XORed with the pattern entry of its position in that stream modulo 16.
constexpr uint32_t kArchiveHeaderSize = 32;
constexpr uint32_t kArchiveCountOffset = 8;
constexpr uint8_t kArchiveScramble[16] = {0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xF4, 0x6B, 0xD0,
                                          0x3C, 0x91, 0xE7, 0x42, 0xB8, 0x0D, 0x76, 0xAF};
// Scrambles and unscrambles alike.
inline void xor_archive_stream(uint8_t* stream, uint64_t size) {
    for (uint64_t i = 0; i < size; ++i) stream[i] ^= kArchiveScramble[i & 15];
}

// --- Save files --------------------------------------------------------------------------------

}  // namespace vantox::formats
