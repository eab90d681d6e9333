// Writes seed inputs for fuzz_pack_reader and fuzz_exe_trailer from the builder's output:
// packs with stored, zlib, repairable, damaged and colliding entries, and a packaged executable.
#include <cstdio>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "builder/pack_writer.h"

using namespace vantox::builder;

namespace {

// Fills `size` bytes with letters: byte i is 'a' + (i*7 + i/13) % 26, so byte 13 is 'a' + 92 % 26,
// which is 'o'.
PackWriterEntry make(std::string name, size_t size, bool compress, bool repair = true) {
    PackWriterEntry e;
    e.name = std::move(name);
    for (size_t i = 0; i < size; ++i) e.data.push_back(uint8_t('a' + (i * 7 + i / 13) % 26));
    e.compress = compress;
    e.repair = repair;
    return e;
}

bool save(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    return write_bytes_to_file(folder + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: seed_pack_seeds PACK-CORPUS-FOLDER TRAILER-CORPUS-FOLDER\n");
        return 2;
    }
    std::string packs = argv[1], trailers = argv[2];
    std::vector<uint8_t> pack;
    std::vector<PackLayoutEntry> layout;
    bool ok = true;
    // The layout records where each entry's data lies in the pack; the damaged copies below flip
    // bytes at those positions.
    write_pack({make("vtbin\\vtc.vbn", 40, false), make("bg\\title.png", 3000, true)}, pack, &layout);
    ok &= save(packs, "two_entries.vpf", pack);
    std::vector<uint8_t> damaged = pack;
    damaged[layout[0].data_position + 3] ^= 0x41;
    ok &= save(packs, "repairable.vpf", damaged);
    // The first flip stays in this copy, so damaged_zlib.vpf carries both damaged entries.
    damaged[layout[1].data_position + 10] ^= 0x41;
    ok &= save(packs, "damaged_zlib.vpf", damaged);
    // Mixes a stored entry with repair data, one without any (repair = false) and an empty
    // compressed entry.
    write_pack({make("plumless", 2500, false), make("buckeroo", 10, false, false), make("empty", 0, true)}, pack);
    ok &= save(packs, "collision.vpf", pack);
    write_pack({make("vtbin\\vtcfg.vbn", 66, false)}, pack, nullptr, 234);
    ok &= save(packs, "old_version.vpf", pack);

    // A tiny ELF image with the pack appended, and a preview bitmap.
    std::vector<uint8_t> elf(128, 0);
    // ELF identity: class 2 (64-bit), data 1 (little-endian), version 1.
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), elf.begin());
    // Program headers start at 64, right after the 64-byte ELF header; the one 56-byte header's
    // file size (offset 32 inside it) covers all 128 bytes.
    vantox::put_u64(elf.data() + 32, 64);
    vantox::put_u16(elf.data() + 52, 64);
    vantox::put_u16(elf.data() + 54, 56);
    vantox::put_u16(elf.data() + 56, 1);
    vantox::put_u64(elf.data() + 64 + 32, elf.size());
    // The 54 header bytes plus two 24-bit rows of 2 pixels, each 6 bytes padded to 8.
    std::vector<uint8_t> bmp(54 + 8 * 2, 0x33);
    bmp[0] = 'B';
    bmp[1] = 'M';
    vantox::put_u32(bmp.data() + 14, 40);
    vantox::put_u32(bmp.data() + 18, 2);
    vantox::put_u32(bmp.data() + 22, 2);
    vantox::put_u16(bmp.data() + 28, 24);
    vantox::put_u32(bmp.data() + 30, 0);
    ok &= save(trailers, "saver.bin", write_packaged_executable(elf, pack, bmp));
    ok &= save(trailers, "packaged.bin", write_packaged_executable(elf, pack));
    // Exits 1 if any seed failed to write.
    return ok ? 0 : 1;
}
