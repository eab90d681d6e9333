#include "files/pack.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <new>

#include "base/byte_reader.h"
#include "base/crc32.h"
#include "base/format_constants.h"
#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "files/repair.h"
#include "platform/platform.h"

namespace vantox {

namespace {

namespace fmt = formats;

// The one-character path that stands for the executable when the pack is appended to it.
constexpr std::string_view kAppendedPackPath = "*";

// host_folder: the host folder a relative path starts from; empty for the current folder.
bool open_pack_path(Engine& e, std::string_view path, PackFile& pack, std::string_view host_folder = {}) {
    pack = PackFile();
    HostFiles* host = e.platform.files;
    if (!host) return false;
    FilesState& f = e.files;
    if (f.packs_appended) {
        pack.file = host->open_executable();
        if (!pack.file) return false;
        uint64_t base = uint64_t(f.plain_exe_size) + f.appended_pack_offset;
        uint64_t total = pack.file->size();
        if (base > total) {
            pack.close();
            return false;
        }
        pack.base = base;
        pack.size = total - base;
        pack.is_executable = true;
        return true;
    }
    pack.file = host->open_read(host_folder, path);
    if (!pack.file) return false;
    pack.size = pack.file->size();
    return true;
}

// The name without folder and extension is one of update1 .. update9.
bool is_update_pack(std::string_view path) {
    size_t slash = sjis_find_last(path, '\\');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = sjis_find_last(base, '.');
    if (dot != std::string_view::npos) base = base.substr(0, dot);
    std::string folded = sjis_lowercased(base);
    return folded.size() == 7 && folded.compare(0, 6, "update") == 0 && folded[6] >= '1' && folded[6] <= '9';
}

// Header fields that the rest of the reader relies on.
struct PackHeader {
    uint32_t version = 0;
    uint32_t entry_count = 0;
    uint32_t index_size = 0;
};

enum class HeaderCheck { Ok, WrongMagic, Malformed };

HeaderCheck read_pack_header(const PackFile& pack, PackHeader& h) {
    uint8_t raw[fmt::kPackHeaderSize];
    if (!pack.read(0, raw, 4) || !std::equal(raw, raw + 4, fmt::kPackMagic)) return HeaderCheck::WrongMagic;
    if (!pack.read(0, raw, sizeof raw)) return HeaderCheck::Malformed;
    ByteReader r(raw, sizeof raw);
    r.skip(4);
    h.version = r.u32();
    h.entry_count = r.u32();
    h.index_size = r.u32();
    // Every entry takes at least its fixed part, and the index must lie inside the pack.
    if (h.index_size > pack.size - fmt::kPackHeaderSize ||
        uint64_t(h.entry_count) * fmt::kPackEntryFixedSize > h.index_size)
        return HeaderCheck::Malformed;
    return HeaderCheck::Ok;
}

bool names_equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && sjis_lowercased(a) == sjis_lowercased(b);
}

// One entry of a pack's index where it lies: its stored (inverted) name stays in the index bytes.
struct IndexSlot {
    uint32_t crc = 0;
    uint32_t position = 0;  // of the coded name length, from the pack's start
    uint32_t name_at = 0;   // of the stored name, in the index bytes
    uint8_t name_size = 0;
    uint8_t file_type = 0;
};

// Calls fn(slot) for each of count entries of the index bytes (those from position 32). False
// when an entry does not fit in the index.
template <class Fn>
bool walk_pack_index(const FilesState& files, std::span<const uint8_t> index, uint32_t count, Fn fn) {
    ByteReader r(index);
    for (uint32_t i = 0; i < count; ++i) {
        IndexSlot slot;
        uint64_t offset = r.pos();
        slot.crc = r.u32();
        uint8_t coded = r.u8();
        slot.name_size = files.name_length_table[255 - coded];
        slot.name_at = uint32_t(r.pos());
        r.skip(slot.name_size);
        slot.file_type = r.u8();
        r.skip(fmt::kPackEntryDataHeaderSize);
        uint64_t position = fmt::kPackHeaderSize + offset + 4;
        if (r.failed() || position > UINT32_MAX) return false;
        slot.position = uint32_t(position);
        fn(slot);
    }
    return true;
}

// One entry while the index is built; t, its number in index order, is its place in the list.
struct IndexEntry {
    uint32_t crc = 0;  // as it ends up: an entry hidden by an update pack gets 0 (or 1)
    uint32_t stored_crc = 0;
    uint32_t position = 0;
    int32_t pack = 0;
    uint32_t name_at = 0;
    uint8_t name_size = 0;
    bool update = false;  // from an update pack
};

std::span<const uint8_t> entry_name(const std::vector<std::vector<uint8_t>>& indexes, const IndexEntry& entry) {
    return std::span<const uint8_t>(indexes[size_t(entry.pack)]).subspan(entry.name_at, entry.name_size);
}

bool same_name(const std::vector<std::vector<uint8_t>>& indexes, const IndexEntry& a, const IndexEntry& b) {
    auto x = entry_name(indexes, a), y = entry_name(indexes, b);
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// The project settings entry marks release data; its stored name is inverted.
bool is_settings_entry(std::span<const uint8_t> stored) {
    constexpr std::string_view kSettings = "vtbin\\vtcfg.vbn";
    if (stored.size() != kSettings.size()) return false;
    char name[kSettings.size()];
    for (size_t i = 0; i < stored.size(); ++i) name[i] = char(uint8_t(~stored[i]));
    return names_equal_nocase({name, sizeof name}, kSettings);
}

constexpr size_t kNoDuplicate = SIZE_MAX;

// (crc << 32 | entry number) of each entry, sorted: by CRC, equal CRCs in index order.
void sort_by_crc(const std::vector<IndexEntry>& entries, std::vector<uint64_t>& keys) {
    keys.resize(entries.size());
    for (size_t t = 0; t < entries.size(); ++t) keys[t] = uint64_t(entries[t].crc) << 32 | t;
    std::sort(keys.begin(), keys.end());
}
inline uint32_t key_crc(uint64_t key) { return uint32_t(key >> 32); }
inline uint32_t key_entry(uint64_t key) { return uint32_t(key); }

// The duplicate rule, as if the entries were taken in index order: an entry whose CRC and
// stored name equal those of an earlier entry still reachable under that CRC hides it when it
// comes from an update pack (the earlier CRC becomes 0, or 1 when it was 0), and is a
// duplicate otherwise. Equal CRCs are adjacent once sorted, so only they are compared. Sets
// each entry's final CRC, leaves `keys` sorted by it and returns the number of the first
// duplicate, or kNoDuplicate.
size_t resolve_duplicates(const std::vector<std::vector<uint8_t>>& indexes, std::vector<IndexEntry>& entries,
                          std::vector<uint64_t>& keys) {
    for (IndexEntry& entry : entries) entry.crc = entry.stored_crc;
    sort_by_crc(entries, keys);
    size_t first = kNoDuplicate;
    // Hidden entries and those stored with CRC 0 or 1, each with the entry number from which it
    // is reachable under its (new) CRC.
    std::vector<std::pair<uint32_t, uint32_t>> low;
    std::vector<uint32_t> group, live;
    auto name_less = [&](uint32_t a, uint32_t b) {
        auto x = entry_name(indexes, entries[a]), y = entry_name(indexes, entries[b]);
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    };
    for (size_t g = 0; g < keys.size();) {
        size_t end = g + 1;
        while (end < keys.size() && key_crc(keys[end]) == key_crc(keys[g])) ++end;
        if (key_crc(keys[g]) <= 1) {
            for (size_t i = g; i < end; ++i) low.emplace_back(key_entry(keys[i]), key_entry(keys[i]));
        } else if (end - g > 1) {
            // Equal names next to each other, each name's entries still in index order.
            group.clear();
            for (size_t i = g; i < end; ++i) group.push_back(key_entry(keys[i]));
            std::stable_sort(group.begin(), group.end(), name_less);
            for (size_t i = 0; i < group.size(); ++i) {
                if (i == 0 || !same_name(indexes, entries[group[i - 1]], entries[group[i]])) live.clear();
                uint32_t later = group[i];
                if (!live.empty() && !entries[later].update) first = std::min<size_t>(first, later);
                if (!live.empty() && entries[later].update) {
                    for (uint32_t k : live) {
                        entries[k].crc = 0;
                        low.emplace_back(k, later);
                    }
                    live.clear();
                }
                live.push_back(later);
            }
        }
        g = end;
    }
    if (low.empty()) return first;
    // CRCs 0 and 1 take in hidden entries over time: replay them in index order. Only entries
    // stored with such a CRC compare against them, which real packs (almost) never hold.
    std::sort(low.begin(), low.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    std::vector<uint32_t> reachable;
    for (const auto& [t, from] : low) {
        IndexEntry& later = entries[t];
        if (t == from)
            for (uint32_t k : reachable) {
                IndexEntry& earlier = entries[k];
                if (earlier.crc != later.stored_crc || !same_name(indexes, earlier, later)) continue;
                if (!later.update) {
                    first = std::min<size_t>(first, t);
                    break;
                }
                earlier.crc = earlier.crc != 0 ? 0 : 1;
            }
        reachable.push_back(t);
    }
    // The hidden entries move to the front, among those of CRC 0 and 1.
    std::vector<uint64_t> front;
    for (const auto& [t, from] : low) front.push_back(uint64_t(entries[t].crc) << 32 | t);
    std::sort(front.begin(), front.end());
    std::erase_if(keys, [&](uint64_t key) { return entries[key_entry(key)].crc <= 1; });
    keys.insert(keys.begin(), front.begin(), front.end());
    return first;
}
}  // namespace

int init_descramble_tables(FilesState& files) {
    files.name_length_table = fmt::name_length_table();
    return 0;
}

std::string decode_pack_name(std::span<const uint8_t> stored) {
    std::string name(stored.size(), '\0');
    for (size_t i = 0; i < stored.size(); ++i) name[i] = char(uint8_t(~stored[i]));
    return name;
}

bool read_pack_index(const FilesState& files, std::span<const uint8_t> index, uint32_t count,
                     std::vector<PackIndexEntry>& out) {
    out.clear();
    return walk_pack_index(files, index, count, [&](const IndexSlot& slot) {
        out.push_back({slot.crc, slot.position, decode_pack_name(index.subspan(slot.name_at, slot.name_size)),
                       slot.file_type});
    });
}

bool open_pack(Engine& e, int32_t pack_number, PackFile& pack, bool with_folder) {
    const FilesState& f = e.files;
    if (pack_number < 0 || size_t(pack_number) >= f.pack_paths.size()) return false;
    const std::string& path = f.pack_paths[size_t(pack_number)];
    if (with_folder && !f.release_data && !f.packs_appended)
        return open_pack_path(e, path, pack, e.core.paths.host_exe_folder);
    return open_pack_path(e, path, pack);
}

int register_pack(Engine& e, std::string_view path) {
    FilesState& f = e.files;
    if (f.pack_count >= fmt::kMaxPacks) {
        report_error_fmt(e, kErrTooManyPacks, 1, {fmt::kMaxPacks});
        return -1;
    }
    PackFile pack;
    if (!open_pack_path(e, path, pack)) {
        report_error_fmt(e, kErrPackCannotOpen, 1, {path});
        return -2;
    }
    PackHeader h;
    HeaderCheck check = read_pack_header(pack, h);
    pack.close();
    if (check == HeaderCheck::WrongMagic) return 0;
    if (check == HeaderCheck::Malformed || (h.version != fmt::kPackVersion && h.version < fmt::kPackOldestVersion)) {
        report_error_fmt(e, kErrPackVersionMismatch, 1, {path});
        return -1;
    }
    if (int64_t(f.entry_total) + h.entry_count > fmt::kMaxPackEntries) {
        report_error_fmt(e, kErrTooManyPackEntries, 1, {fmt::kMaxPackEntries});
        return -1;
    }
    f.entry_total += int32_t(h.entry_count);
    f.pack_paths.emplace_back(path);
    f.pack_entry_counts.push_back(h.entry_count);
    ++f.pack_count;
    return 0;
}

int scan_pack_folders(Engine& e, int max_depth, std::string_view start_folder) {
    struct Folder {
        std::string path;
        int depth;
    };
    std::vector<Folder> folders{{std::string(start_folder), 1}};
    HostFiles* host = e.platform.files;
    if (!host) return 0;
    std::vector<HostFolderEntry> entries;
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string folder = folders[i].path;
        const int depth = folders[i].depth;
        if (!host->list_folder(folder, entries)) continue;
        // Pack numbers and update-pack precedence follow the folded names, not the disk's order.
        std::vector<std::pair<std::string, size_t>> order;
        for (size_t k = 0; k < entries.size(); ++k) order.emplace_back(sjis_lowercased(entries[k].name), k);
        std::sort(order.begin(), order.end());
        for (const auto& [folded, k] : order) {
            const HostFolderEntry& entry = entries[k];
            if (entry.is_folder) {
                if (folded != "pac" || depth > max_depth) continue;
                if (folders.size() >= size_t(fmt::kMaxScanFolders)) {
                    report_error(e, kErrTooManyFolders, 1);
                    return -1;
                }
                if (depth + 1 > fmt::kMaxScanDepth) {
                    report_error(e, kErrFoldersTooDeep, 1);
                    return -1;
                }
                folders.push_back({folder + "\\" + entry.name, depth + 1});
                continue;
            }
            if (folded.size() < 4 || folded.compare(folded.size() - 4, 4, ".vpf") != 0) continue;
            std::string path = sjis_lowercased(folder + "\\" + entry.name);
            if (folded.size() == 11 && folded.compare(0, 6, "update") == 0 && folded[6] >= '1' && folded[6] <= '9') {
                e.files.update_pack_paths[size_t(folded[6] - '0')] = path;
                continue;
            }
            if (register_pack(e, path) != 0) return -1;
        }
    }
    return 0;
}

int build_pack_index(Engine& e) {
    FilesState& f = e.files;
    f.pack_paths.clear();
    f.pack_entry_counts.clear();
    for (std::string& p : f.update_pack_paths) p.clear();
    f.pack_count = 0;
    f.entry_total = 0;
    f.entry_crc.clear();
    f.entry_pack.clear();
    f.entry_position.clear();

    if (f.packs_appended) {
        register_pack(e, kAppendedPackPath);
    } else {
        if (scan_pack_folders(e, 1, ".") != 0) return -1;
        for (size_t k = 1; k <= 9; ++k)
            if (!f.update_pack_paths[k].empty()) register_pack(e, f.update_pack_paths[k]);
    }

    // Each pack's index bytes are kept until the build ends, so an entry's name is a place in
    // them rather than a string of its own.
    std::vector<std::vector<uint8_t>> indexes(size_t(f.pack_count));
    std::vector<IndexEntry> entries;
    entries.reserve(size_t(f.entry_total));
    // A failed build leaves no half-built, unsorted index behind for lookups to trip over.
    auto fail = [&f] {
        f.entry_crc.clear();
        f.entry_pack.clear();
        f.entry_position.clear();
        return -1;
    };
    // Duplicates are found once the entries are sorted; an unreadable pack is reported only when
    // no duplicate among the packs before it came first, as reading in order would.
    std::vector<uint64_t> keys;
    // The project settings entry marks release data, as far as the entries taken in index order got.
    auto mark_release_data = [&](size_t end) {
        for (size_t t = 0; t < end; ++t)
            if (is_settings_entry(entry_name(indexes, entries[t]))) f.release_data = 1;
    };
    auto report_duplicate = [&](size_t t) {
        const IndexEntry& entry = entries[t];
        mark_release_data(t + 1);
        report_error_fmt(e, kErrDuplicatePackEntry, 0, {decode_pack_name(entry_name(indexes, entry))});
        return fail();
    };
    for (int32_t p = 0; p < f.pack_count; ++p) {
        const std::string& path = f.pack_paths[size_t(p)];
        PackFile pack;
        if (!open_pack(e, p, pack, false)) {
            if (size_t t = resolve_duplicates(indexes, entries, keys); t != kNoDuplicate) return report_duplicate(t);
            mark_release_data(entries.size());
            report_error_fmt(e, kErrPackCannotOpen, 1, {path});
            return fail();
        }
        PackHeader h;
        std::vector<uint8_t>& index = indexes[size_t(p)];
        // The pack must still be what it was when registered: the index arrays were sized by it.
        bool ok = read_pack_header(pack, h) == HeaderCheck::Ok && h.entry_count == f.pack_entry_counts[size_t(p)];
        if (ok) {
            // Entries are at most 23 + 255 bytes; bytes beyond the last one are never read.
            uint64_t longest = uint64_t(h.entry_count) * (fmt::kPackEntryFixedSize + 255);
            index.resize(size_t(std::min<uint64_t>(h.index_size, longest)));
            size_t first = entries.size();
            const bool update = is_update_pack(path);
            ok = pack.read(fmt::kPackHeaderSize, index.data(), index.size()) &&
                 walk_pack_index(f, index, h.entry_count, [&](const IndexSlot& slot) {
                     entries.push_back({slot.crc, slot.crc, slot.position, p, slot.name_at, slot.name_size, update});
                 });
            if (!ok) entries.resize(first);
        }
        pack.close();
        if (!ok) {
            if (size_t t = resolve_duplicates(indexes, entries, keys); t != kNoDuplicate) return report_duplicate(t);
            mark_release_data(entries.size());
            report_error_fmt(e, kErrPackVersionMismatch, 1, {path});
            return fail();
        }
    }
    if (size_t t = resolve_duplicates(indexes, entries, keys); t != kNoDuplicate) return report_duplicate(t);
    mark_release_data(entries.size());

    // Sorted by CRC; equal CRCs keep their index order, so lookups are deterministic.
    size_t total = entries.size();
    f.entry_crc.resize(total);
    f.entry_pack.resize(total);
    f.entry_position.resize(total);
    for (size_t i = 0; i < total; ++i) {
        const IndexEntry& entry = entries[key_entry(keys[i])];
        f.entry_crc[i] = entry.crc;
        f.entry_pack[i] = entry.pack;
        f.entry_position[i] = entry.position;
    }
    f.entry_total = int32_t(total);
    return 0;
}

int find_in_pack(Engine& e, FileLoadRecord& record, std::string_view name) {
    const FilesState& f = e.files;
    uint32_t crc = crc32_of(name);
    auto [first, last] = std::equal_range(f.entry_crc.begin(), f.entry_crc.end(), crc);
    for (auto it = first; it != last; ++it) {
        size_t i = size_t(it - f.entry_crc.begin());
        PackFile pack;
        if (!open_pack(e, f.entry_pack[i], pack, true)) return -2;
        uint32_t position = f.entry_position[i];
        uint8_t coded = 0;
        if (!pack.read(position, &coded, 1)) continue;
        size_t n = f.name_length_table[255 - coded];
        uint8_t raw[256 + 1];
        if (!pack.read(uint64_t(position) + 1, raw, n + 1)) continue;
        if (!names_equal_nocase(decode_pack_name({raw, n}), name)) continue;
        record.source_kind = SourceKind::Pack;
        record.file_type = raw[n];
        record.entry_index = int32_t(i);
        record.pack_number = f.entry_pack[i];
        record.entry_data_position = uint32_t(position + 1 + n + 1);
        return 2;
    }
    return 0;
}

int read_pack_entry(Engine& e, const PackFile& pack, uint32_t data_header_pos, std::string_view pack_path,
                    std::string_view name, std::vector<uint8_t>& out) {
    out.clear();
    auto damaged = [&] {
        out.clear();
        out.shrink_to_fit();
        report_error_fmt(e, kErrPackEntryDamaged, 1, {pack_path, name});
        return -2;
    };
    uint8_t raw[fmt::kPackEntryDataHeaderSize];
    if (!pack.read(data_header_pos, raw, sizeof raw)) return damaged();
    ByteReader r(raw, sizeof raw);
    PackEntryData d;
    d.compression = r.u8();
    d.unpacked_size = r.u32();
    d.stored_size = r.u32();
    d.data_position = r.u32();
    d.adler = r.u32();
    if (d.compression != fmt::kPackStored && d.compression != fmt::kPackZlib) {
        report_error_fmt(e, kErrPackCannotOpen, 1, {pack_path});
        return -3;
    }
    // Sizes come from the file: the data must lie inside the pack, a stored entry is as large as
    // its data, and deflate cannot expand by more than about 1032 to 1.
    uint64_t data_end = uint64_t(d.data_position) + d.stored_size;
    if (data_end > pack.size) return damaged();
    if (d.compression == fmt::kPackStored && d.stored_size != d.unpacked_size) return damaged();
    if (d.compression == fmt::kPackZlib && uint64_t(d.unpacked_size) > uint64_t(d.stored_size) * 1032 + 1032)
        return damaged();
    if (d.unpacked_size > kMaxFileLoadSize || d.stored_size > kMaxFileLoadSize) {
        report_error_fmt(e, kErrNoMemoryForFile, 1, {name});
        return -3;
    }
    std::vector<uint8_t> stored;
    try {
        out.resize(d.unpacked_size);
        if (d.compression == fmt::kPackZlib) stored.resize(d.stored_size);
    } catch (const std::bad_alloc&) {
        out.clear();
        out.shrink_to_fit();
        report_error_fmt(e, kErrNoMemoryForFile, 1, {name});
        return -3;
    }
    if (d.compression == fmt::kPackStored) {
        if (!pack.read(d.data_position, out.data(), out.size())) return damaged();
        if (verify_and_repair_entry(e, pack, data_end, out, d.adler, name) < 0) return damaged();
        return 0;
    }
    if (!pack.read(d.data_position, stored.data(), stored.size())) return damaged();
    bool repaired = false;
    for (;;) {
        uLongf out_len = out.size();
        // uncompress wants a non-null destination even for an empty entry.
        uint8_t empty = 0;
        int z = ::uncompress(out.empty() ? &empty : out.data(), &out_len, stored.data(), uLong(stored.size()));
        if (z == Z_OK) {
            if (out_len != out.size()) return damaged();
            return 0;
        }
        if (z == Z_DATA_ERROR && !repaired) {
            repaired = true;
            if (verify_and_repair_entry(e, pack, data_end, stored, d.adler, name) < 0) return damaged();
            continue;
        }
        out.clear();
        out.shrink_to_fit();
        if (z == Z_DATA_ERROR) return damaged();
        report_error_fmt(e, z == Z_BUF_ERROR ? kErrInflateBufferShort : kErrInflateNoMemory, 1, {name});
        return -2;
    }
}

}  // namespace vantox
