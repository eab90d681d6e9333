/*
 * Finds a named module in the block a packaged executable carries after its trailer's preview. It
 * locates the end of the plain ELF image, checks the trailer magic there, then walks the module
 * records in order, comparing each stored name and stepping past that module's bytes. Every read
 * is bounded by the block's end, which is the pack's start clipped to the file size, and any
 * failed check or read gives nullopt.
 */
#include "base/carried_module.h"

#include <algorithm>
#include <string>

#include "base/byte_reader.h"
#include "base/format_constants.h"

namespace vantox {

std::optional<CarriedModule> find_carried_module(uint64_t file_size, const ElfRead& read, std::string_view name) {
    namespace fmt = formats;
    const uint64_t plain = elf_image_end(file_size, read);
    uint8_t trailer[fmt::kExeTrailerSize];
    // No image end, a trailer that does not fit, a failed read or a wrong magic all mean the file
    // is not a packaged executable.
    if (plain == 0 || plain + sizeof trailer > file_size || !read(plain, trailer, sizeof trailer) ||
        !std::equal(trailer, trailer + 4, fmt::kExeTrailerMagic))
        return std::nullopt;
    ByteReader t(trailer, sizeof trailer);
    t.skip(4);
    // Both trailer values are relative to the image end; with the image ending at 1000 and a
    // 200-byte preview, the block starts at 1000 + 16 + 200 = 1216.
    const uint64_t pack_offset = t.u32();
    const uint64_t preview_size = t.u32();
    // The block lies between the preview and the pack, all of it inside the file.
    uint64_t at = plain + fmt::kExeTrailerSize + preview_size;
    const uint64_t end = std::min(plain + pack_offset, file_size);
    uint8_t header[kExeModulesHeaderSize];
    if (at + sizeof header > end || !read(at, header, sizeof header) ||
        !std::equal(header, header + 4, kExeModulesMagic))
        return std::nullopt;
    uint32_t count = ByteReader(header + 4, 4).u32();
    at += sizeof header;
    for (; count > 0; --count) {
        uint8_t record[kExeModuleRecordSize];
        if (at + sizeof record > end || !read(at, record, sizeof record)) return std::nullopt;
        ByteReader r(record, sizeof record);
        const uint32_t name_size = r.u32();
        const uint32_t size = r.u32();
        const uint64_t bytes_at = at + sizeof record + name_size;
        // A name over 255 bytes is refused before the string is allocated, and the module's bytes
        // must end within the block.
        if (name_size > 255 || bytes_at + size > end) return std::nullopt;
        std::string stored(name_size, '\0');
        if (!read(at + sizeof record, reinterpret_cast<uint8_t*>(stored.data()), name_size)) return std::nullopt;
        if (stored == name) return CarriedModule{bytes_at, size};
        // On a miss, the next record starts right after this module's bytes.
        at = bytes_at + size;
    }
    return std::nullopt;
}

}  // namespace vantox
