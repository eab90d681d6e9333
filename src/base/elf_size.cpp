/*
 * Measures how far an ELF file's own image reaches by taking the largest end among the ELF header,
 * the program and section header tables, each segment's file bytes and each section that takes
 * file space. The header is read once into a zeroed 64-byte buffer and parsed as 32-bit or 64-bit
 * by its class byte. The two tables are then read whole and walked entry by entry. Any offset or
 * size past the file, a failed read or an entry too short for its fields makes the result 0.
 */
#include "base/elf_size.h"

#include <algorithm>
#include <vector>

#include "base/byte_reader.h"

namespace vantox {

uint64_t elf_image_end(uint64_t file_size, const ElfRead& read) {
    uint8_t ident[64] = {};
    // 52 bytes is the size of a 32-bit ELF header; a file shorter than 64 bytes reads only what it
    // has, and the rest stays zero.
    if (file_size < 52 || !read(0, ident, size_t(std::min<uint64_t>(64, file_size)))) return 0;
    // ident[5] == 1 accepts only little-endian files, the byte order ByteReader reads.
    if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F' || ident[5] != 1) return 0;
    const bool is64 = ident[4] == 2;
    if (!is64 && ident[4] != 1) return 0;
    ByteReader h(ident, is64 ? 64 : 52);
    uint64_t phoff, shoff;
    uint16_t ehsize, phentsize, phnum, shentsize, shnum;
    h.skip(is64 ? 32 : 28);  // identification, type, machine, version, entry
    if (is64) {
        phoff = h.u64();
        shoff = h.u64();
    } else {
        phoff = h.u32();
        shoff = h.u32();
    }
    h.skip(4);  // flags
    ehsize = h.u16();
    phentsize = h.u16();
    phnum = h.u16();
    shentsize = h.u16();
    shnum = h.u16();
    if (h.failed()) return 0;
    uint64_t end = ehsize;
    // Tables and what they describe; all counts are 16-bit, so these reads stay small.
    auto table = [&](uint64_t off, uint16_t entsize, uint16_t num, std::vector<uint8_t>& out) {
        if (num == 0) return true;
        uint64_t bytes = uint64_t(entsize) * num;
        // Comparing against file_size - off keeps off + bytes from overflowing.
        if (off > file_size || bytes > file_size - off) return false;
        end = std::max(end, off + bytes);
        out.resize(size_t(bytes));
        return read(off, out.data(), out.size());
    };
    std::vector<uint8_t> ph, sh;
    if (!table(phoff, phentsize, phnum, ph) || !table(shoff, shentsize, shnum, sh)) return 0;
    for (uint16_t i = 0; i < phnum; ++i) {
        // An entry size too small for the fields read below makes this reader fail, which returns
        // 0.
        ByteReader r(ph.data() + size_t(i) * phentsize, phentsize);
        uint64_t off, filesz;
        if (is64) {
            r.skip(8);
            off = r.u64();
            r.skip(16);
            filesz = r.u64();
        } else {
            r.skip(4);
            off = r.u32();
            r.skip(8);
            filesz = r.u32();
        }
        if (r.failed() || off > file_size || filesz > file_size - off) return 0;
        end = std::max(end, off + filesz);
    }
    for (uint16_t i = 0; i < shnum; ++i) {
        ByteReader r(sh.data() + size_t(i) * shentsize, shentsize);
        r.skip(4);
        uint32_t type = r.u32();
        uint64_t off, size;
        if (is64) {
            r.skip(16);
            off = r.u64();
            size = r.u64();
        } else {
            r.skip(8);
            off = r.u32();
            size = r.u32();
        }
        if (r.failed()) return 0;
        if (type == 8) continue;  // SHT_NOBITS takes no file space
        if (off > file_size || size > file_size - off) return 0;
        end = std::max(end, off + size);
    }
    // Equal to the file size means nothing is appended.
    return end <= file_size ? end : 0;
}

}  // namespace vantox
