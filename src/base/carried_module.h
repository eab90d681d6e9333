#pragma once
// The program's modules carried inside a packaged executable, so that a game shipped as one file
// needs nothing beside it. The builder writes them behind the trailer's preview; the program's
// module loader finds them in its own file.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/elf_size.h"

namespace vantox {

// The layout, between the trailer's preview and its pack: this magic, a u32 count, then per
// module a u32 name length, a u32 size, the file name and its bytes.
inline constexpr uint8_t kExeModulesMagic[4] = {'V', 'T', 'M', 'D'};
inline constexpr uint32_t kExeModulesHeaderSize = 8;
inline constexpr uint32_t kExeModuleRecordSize = 8;

struct CarriedModule {
    uint64_t offset = 0;  // of its bytes in the executable
    uint32_t size = 0;
};

// The module file named name inside the executable whose bytes read gives; nullopt when the
// file is no packaged executable, carries no modules, not that one, or a block that does not fit
// between the preview and the pack.
std::optional<CarriedModule> find_carried_module(uint64_t file_size, const ElfRead& read, std::string_view name);

}  // namespace vantox
