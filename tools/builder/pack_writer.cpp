/*
 * Builds the byte images of packs and packaged executables, and writes them to host files.
 * write_pack takes each entry through name folding, optional zlib compression and an optional
 * repair record from make_repair_record. It lays out a fixed header, an index whose positions are
 * computed before any data is placed, then each entry's stored bytes followed by its record.
 * write_packaged_executable puts a trailer, a preview bitmap and carried modules behind an
 * executable, with the pack last. write_pack_from_folder reads a host folder, sorts its files by
 * folded name and passes them through write_pack and write_bytes_to_file.
 */
#include "builder/pack_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/byte_reader.h"
#include "base/carried_module.h"
#include "base/crc32.h"
#include "base/format_constants.h"
#include "base/sjis.h"

namespace vantox::builder {

namespace {

namespace fmt = formats;

// Grows the vector by four bytes and fills them in place through put_u32, so the records below are
// built field by field in order.
void append_u32(std::vector<uint8_t>& out, uint32_t v) {
    size_t at = out.size();
    out.resize(at + 4);
    put_u32(out.data() + at, v);
}

// Matches the end of the Shift-JIS lower-cased name, so "BG\TITLE.PNG" ends in ".png" and gives 2;
// a name that matches no listed ending gives 0.
uint8_t type_of(const std::string& name) {
    static constexpr std::pair<const char*, uint8_t> kTypes[] = {{".bmp", 1}, {".png", 2}, {".jpg", 3}, {".gif", 4},
                                                                 {".wav", 5}, {".ogg", 6}, {".psd", 7}};
    std::string folded = sjis_lowercased(name);
    for (const auto& [ext, type] : kTypes) {
        std::string_view e(ext);
        if (folded.size() >= e.size() && folded.compare(folded.size() - e.size(), e.size(), e) == 0) return type;
    }
    return 0;
}

// Adler-32 of the stored bytes (compressed ones where compression is on), seeded with the start
// value zlib returns for an empty buffer.
uint32_t adler(std::span<const uint8_t> bytes) {
    return uint32_t(::adler32(::adler32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
}

}  // namespace

std::array<uint8_t, 256> pack_name_length_table() { return fmt::name_length_table(); }

std::vector<uint8_t> make_repair_record(std::span<const uint8_t> stored) {
    const size_t block = fmt::kRepairBlockSize;
    // Rounds up, so with 4096-byte blocks, 10000 stored bytes give 3 blocks, the last holding 1808
    // bytes; empty stored bytes give 0 blocks and an all-zero parity block.
    size_t blocks = (stored.size() + block - 1) / block;
    std::vector<uint8_t> out;
    append_u32(out, uint32_t(block));
    append_u32(out, uint32_t(blocks));
    std::vector<uint8_t> parity(block, 0);
    for (size_t b = 0; b < blocks; ++b) {
        size_t len = std::min(block, stored.size() - b * block);
        // Only the low 16 bits of each block's CRC-32 are kept, written low byte first.
        uint16_t crc = uint16_t(crc32_of(stored.data() + b * block, len));
        out.push_back(uint8_t(crc));
        out.push_back(uint8_t(crc >> 8));
        // A short last block is XORed into the front of the parity block only.
        for (size_t j = 0; j < len; ++j) parity[j] ^= stored[b * block + j];
    }
    out.insert(out.end(), parity.begin(), parity.end());
    return out;
}

bool write_pack(const std::vector<PackWriterEntry>& entries, std::vector<uint8_t>& out,
                std::vector<PackLayoutEntry>* layout, uint32_t version) {
    out.clear();
    if (layout) layout->clear();
    const std::array<uint8_t, 256> table = pack_name_length_table();
    struct Prepared {
        std::string name;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> record;
    };
    std::vector<Prepared> prepared;
    uint64_t index_size = 0;
    for (const PackWriterEntry& entry : entries) {
        Prepared p;
        p.name = sjis_lowercased(entry.name);
        sjis_replace(p.name, '/', '\\');
        // The name's length must index the 256-entry length table; out was cleared above, so a
        // refused pack leaves it empty.
        if (p.name.size() > 255) return false;
        if (entry.compress) {
            uLongf len = compressBound(uLong(entry.data.size()));
            p.stored.resize(len);
            // Level 1 compression into a buffer sized by compressBound, then shrunk to the length
            // zlib reports.
            if (compress2(p.stored.data(), &len, entry.data.data(), uLong(entry.data.size()), 1) != Z_OK) return false;
            p.stored.resize(len);
        } else {
            p.stored = entry.data;
        }
        if (entry.repair) p.record = make_repair_record(p.stored);
        else p.record.assign(4, 0);
        index_size += fmt::kPackEntryFixedSize + p.name.size();
        prepared.push_back(std::move(p));
    }
    // Data begins after the header and the whole index, and index_size is known from the first
    // pass, so each entry's position is fixed before the index is written.
    uint64_t position = fmt::kPackHeaderSize + index_size;
    std::vector<uint8_t> index;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Prepared& p = prepared[i];
        if (position + p.stored.size() + p.record.size() > UINT32_MAX) return false;
        if (layout)
            layout->push_back({uint32_t(fmt::kPackHeaderSize + index.size()), uint32_t(position), uint32_t(p.stored.size())});
        append_u32(index, crc32_of(p.name));
        // The name's length goes through the table and is inverted, and every name byte is
        // inverted too.
        index.push_back(uint8_t(255 - table[p.name.size()]));
        for (char c : p.name) index.push_back(uint8_t(~uint8_t(c)));
        // A file_type of 0xFF asks for the type from the name's ending.
        index.push_back(entries[i].file_type == 0xFF ? type_of(p.name) : entries[i].file_type);
        index.push_back(entries[i].compress ? fmt::kPackZlib : fmt::kPackStored);
        append_u32(index, uint32_t(entries[i].data.size()));
        append_u32(index, uint32_t(p.stored.size()));
        append_u32(index, uint32_t(position));
        append_u32(index, adler(p.stored));
        position += p.stored.size() + p.record.size();
    }
    out.insert(out.end(), fmt::kPackMagic, fmt::kPackMagic + 4);
    append_u32(out, version);
    append_u32(out, uint32_t(entries.size()));
    append_u32(out, uint32_t(index.size()));
    // Pads the four 32-bit fields written so far with zeros up to the full header size.
    out.resize(fmt::kPackHeaderSize, 0);
    out.insert(out.end(), index.begin(), index.end());
    for (const Prepared& p : prepared) {
        out.insert(out.end(), p.stored.begin(), p.stored.end());
        out.insert(out.end(), p.record.begin(), p.record.end());
    }
    return true;
}

std::vector<uint8_t> write_packaged_executable(std::span<const uint8_t> plain_exe, std::span<const uint8_t> pack,
                                               std::span<const uint8_t> preview_bmp,
                                               std::span<const CarriedModuleFile> modules) {
    std::vector<uint8_t> carried;
    // The modules block is written only when there are modules: magic, count, then each module's
    // name length, data length, name and data.
    if (!modules.empty()) {
        carried.insert(carried.end(), kExeModulesMagic, kExeModulesMagic + 4);
        append_u32(carried, uint32_t(modules.size()));
        for (const CarriedModuleFile& m : modules) {
            append_u32(carried, uint32_t(m.name.size()));
            append_u32(carried, uint32_t(m.data.size()));
            carried.insert(carried.end(), m.name.begin(), m.name.end());
            carried.insert(carried.end(), m.data.begin(), m.data.end());
        }
    }
    std::vector<uint8_t> out(plain_exe.begin(), plain_exe.end());
    out.insert(out.end(), fmt::kExeTrailerMagic, fmt::kExeTrailerMagic + 4);
    // This length covers the trailer, the preview and the modules block, but not the pack that
    // follows them.
    append_u32(out, uint32_t(fmt::kExeTrailerSize + preview_bmp.size() + carried.size()));
    append_u32(out, uint32_t(preview_bmp.size()));
    append_u32(out, 0);
    out.insert(out.end(), preview_bmp.begin(), preview_bmp.end());
    out.insert(out.end(), carried.begin(), carried.end());
    out.insert(out.end(), pack.begin(), pack.end());
    return out;
}

bool write_bytes_to_file(const std::string& host_path, std::span<const uint8_t> bytes) {
    std::FILE* f = std::fopen(host_path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, since buffered write errors can show up only on close.
    return std::fclose(f) == 0 && ok;
}

bool write_pack_from_folder(const std::string& host_folder, const std::string& pack_path, bool compress) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<PackWriterEntry> entries;
    // An iteration error, or one from fs::relative below, stops the loop through ec and fails the
    // whole call.
    for (fs::recursive_directory_iterator it(host_folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        PackWriterEntry entry;
        entry.name = utf8_to_sjis(fs::relative(it->path(), host_folder, ec).generic_string());
        std::ifstream in(it->path(), std::ios::binary);
        entry.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return false;
        entry.compress = compress;
        entries.push_back(std::move(entry));
    }
    if (ec) return false;
    // Sorting by folded name makes the pack's order independent of the order the directory listing
    // returns.
    std::sort(entries.begin(), entries.end(),
              [](const PackWriterEntry& a, const PackWriterEntry& b) { return sjis_lowercased(a.name) < sjis_lowercased(b.name); });
    std::vector<uint8_t> pack;
    return write_pack(entries, pack) && write_bytes_to_file(pack_path, pack);
}

}  // namespace vantox::builder
