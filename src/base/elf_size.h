#pragma once
// The end of an ELF executable's own image, past which a packaged game's data is appended. The
// engine reads it from its own file, the game-data builder from the engine it packages.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vantox {

// Reads n bytes at a position of the file; false when they cannot all be read.
using ElfRead = std::function<bool(uint64_t at, uint8_t* out, size_t n)>;

// The end of the furthest ELF header table, segment or section; 0 when the file is not a
// readable ELF file.
uint64_t elf_image_end(uint64_t file_size, const ElfRead& read);

}  // namespace vantox
