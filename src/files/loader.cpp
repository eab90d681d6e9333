/*
 * Finds a named game file in the preloaded tables, the compiler's files, loose host files or the
 * packs, and reads its bytes into a FileLoadRecord. A search only records where the name was
 * found: the source kind plus the table, slot, index or pack fields. load_file then copies or
 * reads from that place, so a searched record can be loaded later with search off. Resource names
 * are normalised, lowercased and given backslashes, then tried with the project's order of
 * extensions.
 */
#include "files/loader.h"

#include <mutex>
#include <new>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "files/pack.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace vantox {

namespace {

// Maps a name ending to a file_type code; resource_candidates treats types 1 to 4 as images and 5
// and 6 as sounds.
struct Extension {
    std::string_view text;
    uint8_t type;
};
constexpr Extension kExtensions[] = {{".bmp", 1}, {".png", 2}, {".jpg", 3}, {".gif", 4},
                                     {".wav", 5}, {".ogg", 6}, {".psd", 7}};
// Extension of each order code of the project settings (index = code - 1).
constexpr std::string_view kImageOrderExtensions[] = {".png", ".bmp", ".jpg", ".gif"};
constexpr std::string_view kSoundOrderExtensions[] = {".ogg", ".wav"};

bool is_path_special(uint8_t c) { return c == '.' || c == '/' || c == ':'; }

// Object-path normalisation against the empty folder with blanks allowed: '.' segments drop,
// '..' removes the segment before it, ':' at the start makes the path absolute.
std::string normalise_resource_name(std::string_view path) {
    // The scan goes by SJIS character, so a second byte equal to '.', '/' or ':' does not count; a
    // name with none of them is returned as given.
    bool special = false;
    for_each_sjis_char(path, [&](size_t i, size_t n) {
        if (n == 1 && is_path_special(uint8_t(path[i]))) special = true;
    });
    if (!special) return std::string(path);
    std::string_view scratch = path;
    if (!scratch.empty() && scratch[0] == ':') {
        scratch.remove_prefix(1);
        if (!scratch.empty() && scratch[0] == '/') scratch.remove_prefix(1);
    } else if (!scratch.empty() && scratch[0] == '/') {
        scratch.remove_prefix(1);
    }
    std::string dest;
    size_t i = 0;
    while (i < scratch.size()) {
        while (i < scratch.size() && scratch[i] == '/') dest += scratch[i++];
        if (i >= scratch.size()) break;
        // A segment runs up to and including the next single-byte slash, so "./" and "../" are
        // recognised only together with their slash.
        size_t start = i;
        while (i < scratch.size()) {
            size_t n = sjis_char_len(scratch, i);
            bool slash = n == 1 && scratch[i] == '/';
            i += n;
            if (slash) break;
        }
        std::string_view segment = scratch.substr(start, i - start);
        if (segment == "./") continue;
        if (segment == "../") {
            // Drop the trailing slashes, the last segment and the slashes before it.
            size_t end = dest.size();
            while (end > 0 && dest[end - 1] == '/') --end;
            if (end == 0) {
                dest.clear();
                continue;
            }
            // Example: dest "a/b/" followed by "../" gives end 3, the last slash at 1 and
            // seg_start 2; cut steps back over that slash to 1, and dest becomes "a/".
            size_t seg_start = 0;
            std::string_view written(dest.data(), end);
            size_t last = sjis_find_last(written, '/');
            if (last != std::string_view::npos) seg_start = last + 1;
            size_t cut = seg_start;
            while (cut > 0 && dest[cut - 1] == '/') --cut;
            dest.resize(cut);
            dest += '/';
            continue;
        }
        dest += segment;
    }
    if (!dest.empty() && dest.back() == '/') dest.pop_back();
    return dest;
}

void clear_data(FileLoadRecord& record) {
    record.data.clear();
    record.data.shrink_to_fit();
    record.size = 0;
}

// A size above kMaxFileLoadSize takes the same path as a failed allocation: kErrNoMemoryForFile is
// reported and the record is left empty. On success, data is zero-filled to size.
bool allocate(Engine& e, FileLoadRecord& record, uint64_t size, std::string_view name) {
    try {
        if (size > kMaxFileLoadSize) throw std::bad_alloc();
        record.data.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        clear_data(record);
        report_error_fmt(e, kErrNoMemoryForFile, 1, {name});
        return false;
    }
    record.size = uint32_t(size);
    return true;
}

int load_loose(Engine& e, FileLoadRecord& record, std::string_view name) {
    // Every failure returns -3. Without a file service the file counts as unreadable, and a failed
    // read is not reported, only cleared.
    std::unique_ptr<HostFile> file = e.platform.files ? e.platform.files->open_read(name) : nullptr;
    if (!file) {
        report_error_fmt(e, kErrFileUnreadable, 1, {name});
        return -3;
    }
    if (!allocate(e, record, file->size(), name)) return -3;
    // A zero-length file is not read and loads as empty data.
    if (record.size > 0 && !file->read_exact(0, record.data.data(), record.size)) {
        clear_data(record);
        return -3;
    }
    return 0;
}

int load_from_pack(Engine& e, FileLoadRecord& record, std::string_view name) {
    const FilesState& f = e.files;
    int32_t p = record.pack_number;
    std::string_view path = p >= 0 && size_t(p) < f.pack_paths.size() ? std::string_view(f.pack_paths[size_t(p)]) : name;
    PackFile pack;
    if (!open_pack(e, p, pack, true)) {
        report_error_fmt(e, kErrPackCannotOpen, 1, {path});
        return -3;
    }
    int r = read_pack_entry(e, pack, record.entry_data_position, path, name, record.data);
    // size is set only when read_pack_entry returns 0; its other results pass through to
    // load_file's caller.
    record.size = r == 0 ? uint32_t(record.data.size()) : 0;
    return r;
}

}  // namespace

// The first matching extension wins, with ASCII case ignored; 0 when none matches, so "bg.PNG"
// gives 2.
uint8_t file_type_of_name(std::string_view name) {
    for (const Extension& ext : kExtensions)
        if (ends_with_nocase(name, ext.text)) return ext.type;
    return 0;
}

bool ends_with_nocase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        uint8_t a = uint8_t(text[text.size() - suffix.size() + i]);
        uint8_t b = uint8_t(suffix[i]);
        if (a >= 'A' && a <= 'Z') a = uint8_t(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = uint8_t(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

void lowercase_path(std::string& text) { sjis_lowercase(text); }

// Compares SJIS-lowercased names over the first count entries of each table, with count clamped to
// 0 and to the number of entries there. A hit records the table, the slot and the entry's file
// type and returns 4.
int find_in_preload_tables(Engine& e, FileLoadRecord& record, std::string_view name) {
    std::string folded = sjis_lowercased(name);
    for (size_t t = 0; t < e.files.preload_tables.size(); ++t) {
        const PreloadTable& table = e.files.preload_tables[t];
        size_t used = std::min(size_t(std::max(table.count, 0)), table.entries.size());
        for (size_t s = 0; s < used; ++s) {
            if (sjis_lowercased(table.entries[s].name) != folded) continue;
            record.source_kind = SourceKind::Preloaded;
            record.preload_table = int32_t(t);
            record.preload_slot = int32_t(s);
            record.file_type = table.entries[s].file_type;
            return 4;
        }
    }
    return 0;
}

int find_in_compiler_files(Engine& e, FileLoadRecord& record, std::string_view name) {
    std::string folded = sjis_lowercased(name);
    for (size_t i = 0; i < e.files.compiler_files.size(); ++i) {
        if (sjis_lowercased(e.files.compiler_files[i].name) != folded) continue;
        record.source_kind = SourceKind::Compiler;
        record.compiler_file_index = int32_t(i);
        return 3;
    }
    return 0;
}

int find_loose_file(Engine& e, FileLoadRecord& record, std::string_view name, bool set_type) {
    // Opening only tests whether the file exists: the handle is dropped at once and load_loose
    // opens the file again. With set_type, a known extension sets file_type; an unknown one leaves
    // it as it was.
    if (!e.platform.files || !e.platform.files->open_read(name)) return 0;
    record.source_kind = SourceKind::Loose;
    if (set_type) {
        uint8_t type = file_type_of_name(name);
        if (type != 0) record.file_type = type;
    }
    return 1;
}

// Clears kind and type so a miss leaves none behind, then returns the first nonzero answer from
// the preloaded tables, then the compiler files, then loose files before packs, or packs first
// once packs_appended is set.
int search_all_sources(Engine& e, FileLoadRecord& record, std::string_view name, bool set_type) {
    record.source_kind = SourceKind::None;
    record.file_type = 0;
    if (int r = find_in_preload_tables(e, record, name)) return r;
    if (int r = find_in_compiler_files(e, record, name)) return r;
    if (e.files.packs_appended) {
        if (int r = find_in_pack(e, record, name)) return r;
        return find_loose_file(e, record, name, set_type);
    }
    if (int r = find_loose_file(e, record, name, set_type)) return r;
    return find_in_pack(e, record, name);
}

// With search off, the record's kind and its table, slot, index or pack fields must come from an
// earlier search. Returns 0 on success, -1 when the search finds nothing, -3 when a stored index
// is out of range or the data cannot be had, or read_pack_entry's result for a pack.
int load_file(Engine& e, FileLoadRecord& record, std::string_view name, uint8_t report, uint8_t search) {
    clear_data(record);
    if (search) {
        int found = search_all_sources(e, record, name, false);
        if (found <= 0) {
            // A search result of -2 is reported as an unopenable pack, and any other miss as a
            // missing file.
            if (report) report_error_fmt(e, found == -2 ? kErrPackCannotOpen : kErrFileMissing, 1, {name});
            return -1;
        }
    }
    switch (record.source_kind) {
        case SourceKind::Preloaded: {
            int32_t t = record.preload_table, s = record.preload_slot;
            if (t < 0 || size_t(t) >= e.files.preload_tables.size()) return -3;
            const PreloadTable& table = e.files.preload_tables[size_t(t)];
            if (s < 0 || size_t(s) >= table.entries.size()) return -3;
            const std::vector<uint8_t>& data = table.entries[size_t(s)].data;
            if (!allocate(e, record, data.size(), name)) return -3;
            std::copy(data.begin(), data.end(), record.data.begin());
            return 0;
        }
        case SourceKind::Compiler: {
            int32_t i = record.compiler_file_index;
            if (i < 0 || size_t(i) >= e.files.compiler_files.size()) return -3;
            const std::vector<uint8_t>& data = e.files.compiler_files[size_t(i)].data;
            if (!allocate(e, record, data.size(), name)) return -3;
            std::copy(data.begin(), data.end(), record.data.begin());
            return 0;
        }
        case SourceKind::Loose:
            return load_loose(e, record, name);
        case SourceKind::Pack:
            return load_from_pack(e, record, name);
        default:
            return -3;
    }
}

namespace {

// The names a resource is looked up by, in order: the name itself when it has an extension of
// its kind, else the name with each extension of the project's order (the first 4 image codes,
// the first 2 sound codes).
std::string resource_base(std::string_view name) {
    std::string base = normalise_resource_name(name);
    lowercase_path(base);
    // Example: "Gfx/Title" becomes "gfx\title" before any extension is added.
    sjis_replace(base, '/', '\\');
    return base;
}

// Example: image "Title" with image_order {1, 2, 0, 0} gives "title.png" then "title.bmp". Codes
// outside 1 to the table's length are skipped, so an all-zero order gives no candidates. Any kind
// other than 0 is taken as sound.
std::vector<std::string> resource_candidates(const Engine& e, std::string_view name, int kind) {
    std::string base = resource_base(name);
    // A name that already ends in an extension of its own kind is its only candidate; a sound
    // extension on an image name does not count.
    for (const Extension& ext : kExtensions)
        if ((kind == 0 ? ext.type <= 4 : ext.type == 5 || ext.type == 6) && ends_with_nocase(base, ext.text))
            return {base};
    std::vector<std::string> out;
    const uint8_t* codes = kind == 0 ? e.core.project.image_order : e.core.project.sound_order;
    size_t code_count = kind == 0 ? 4 : 2;
    size_t limit = kind == 0 ? std::size(kImageOrderExtensions) : std::size(kSoundOrderExtensions);
    for (size_t i = 0; i < code_count; ++i) {
        uint8_t code = codes[i];
        if (code < 1 || code > limit) continue;
        out.push_back(base + std::string(kind == 0 ? kImageOrderExtensions[code - 1] : kSoundOrderExtensions[code - 1]));
    }
    return out;
}

}  // namespace

// Tries the candidates in order, and the first hit is moved into out_name with location describing
// where it is. A kind other than 0 or 1 gives failed, as does a -2, which also stops the search.
// No hit gives missing.
ResourceLookup resolve_resource(Engine& e, FileLoadRecord& location, std::string& out_name, std::string_view name,
                                int kind) {
    if (kind != 0 && kind != 1) return ResourceLookup::failed;
    for (std::string& candidate : resource_candidates(e, name, kind)) {
        int r = search_all_sources(e, location, candidate, true);
        if (r == -2) return ResourceLookup::failed;
        if (r > 0) {
            out_name = std::move(candidate);
            return ResourceLookup::found;
        }
    }
    return ResourceLookup::missing;
}

// Asks the host file system directly whether any candidate path exists; false without a file
// service or for a kind other than 0 or 1.
bool resource_blocked(Engine& e, std::string_view name, int kind) {
    if (!e.platform.files || (kind != 0 && kind != 1)) return false;
    for (const std::string& candidate : resource_candidates(e, name, kind))
        if (e.platform.files->stat_path({}, candidate).exists) return true;
    return false;
}

// Example: image "title.ogg" yields candidates such as "title.ogg.png", but the bare "title.ogg"
// is searched here, and finding it means the name points at a file of another kind.
bool resource_of_other_type(Engine& e, std::string_view name, int kind) {
    std::string base = resource_base(name);
    std::vector<std::string> candidates = resource_candidates(e, name, kind);
    if (candidates.size() == 1 && candidates[0] == base) return false;  // named with an extension of its kind
    FileLoadRecord where;
    return search_all_sources(e, where, base, false) > 0;
}

void note_missing_resource(Engine& e, std::string_view name, int kind) {
    {
        // The lock guards missing_noted. The key is the kind plus the normalised, lowercased name,
        // so "Title" and "title" as images are noted once, and a repeat returns before any note.
        std::lock_guard<std::recursive_mutex> g(e.core.engine_lock);
        std::string key = std::to_string(kind) + ":" + sjis_lowercased(normalise_resource_name(name));
        if (!e.files.missing_noted.insert(std::move(key)).second) return;
    }
    // A file in a folder linked in from elsewhere is there to see but refused: saying it is
    // not there would send the maker looking for a file that exists.
    bool linked_out = false;
    if (e.platform.files)
        for (const std::string& candidate : resource_candidates(e, name, kind))
            linked_out = linked_out || e.platform.files->leaves_folder({}, candidate);
    const char* why = linked_out ? "is behind a link out of the game folder, which is refused" : "is not there";
    ScriptPlace place;
    // Without a known script place the note carries none.
    bool located = current_script_place(e, place);
    write_maker_note(e, located ? &place : nullptr,
                     format_text(kind == 0 ? "image \"%s\" %s; the layer is one transparent pixel"
                                           : "sound \"%s\" %s; the sound stays unloaded",
                                 {name, why}));
}

}  // namespace vantox
