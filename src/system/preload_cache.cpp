/*
 * Keeps preloaded files in per-table caches. Each table holds its used entries in [0, count),
 * oldest at 0, with a running byte total. preload_file_to_cache resolves the name and, if it is
 * already cached in this table, only moves that entry to the newest place. Otherwise it loads the
 * file, checks the total across all tables against kPreloadCacheMaxBytes, and appends the file or
 * evicts entry 0 to make room.
 */
#include "system/preload_cache.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "core/engine.h"
#include "core/errors.h"
#include "files/loader.h"

namespace vantox {

namespace {

uint64_t cached_bytes(const Engine& e) {
    uint64_t sum = 0;
    for (const PreloadTable& t : e.files.preload_tables) sum += t.total;
    return sum;
}

// Moves entry `from` to `to` (from <= to), the entries between moving down by one.
void move_to(PreloadTable& t, size_t from, size_t to) {
    // For example, from 1 to 3 over A B C D gives A C D B.
    std::rotate(t.entries.begin() + long(from), t.entries.begin() + long(from) + 1, t.entries.begin() + long(to) + 1);
}

}  // namespace

void remove_cache_entry(Engine& e, int32_t table, int32_t index) {
    if (table < 0 || table >= int32_t(e.files.preload_tables.size())) return;
    PreloadTable& t = e.files.preload_tables[size_t(table)];
    int32_t used = std::min<int32_t>(t.count, int32_t(t.entries.size()));
    if (index < 0 || index >= used) return;
    PreloadSlot& slot = t.entries[size_t(index)];
    // Swapping with an empty string releases the name's storage.
    std::string().swap(slot.name);
    t.total -= std::min<uint64_t>(t.total, slot.size);
    // count is not lowered. The slot moves to the end of the used range with an empty name, its
    // data and size left as they were.
    move_to(t, size_t(index), size_t(used - 1));
}

int preload_file_to_cache(Engine& e, int32_t table, int32_t position, std::string_view name, int kind, bool full) {
    if (table < 0 || table >= int32_t(e.files.preload_tables.size())) return -1;
    PreloadTable& t = e.files.preload_tables[size_t(table)];
    t.count = std::clamp<int32_t>(t.count, 0, kPreloadTableEntries);
    position = std::clamp<int32_t>(position, 1, kPreloadTableEntries);
    if (t.count >= kPreloadTableEntries) full = true;
    // An empty table has nothing to evict, so it appends even when asked to evict.
    if (full && t.count == 0) full = false;
    if (!full) position = t.count;

    FileLoadRecord location;
    std::string resolved;
    ResourceLookup found = resolve_resource(e, location, resolved, name, kind);
    if (found == ResourceLookup::failed) return -1;
    // A missing resource is not an error and caches nothing.
    if (found == ResourceLookup::missing) return 0;

    if (location.source_kind == SourceKind::Preloaded && location.preload_table == table &&
        location.preload_slot >= 0 && location.preload_slot < t.count) {
        // Already here: it only becomes the newest, its data kept (the removal moved it last).
        uint64_t size = t.entries[size_t(location.preload_slot)].size;
        remove_cache_entry(e, table, location.preload_slot);
        // The removal moved the entry to count - 1, so naming it again restores it as the newest.
        t.entries[size_t(t.count - 1)].name = resolved;
        t.total += size;
        return 0;
    }

    FileLoadRecord record = location;
    if (load_file(e, record, resolved, 1, 0) != 0) return -1;
    // Checked before anything changes, so a refusal leaves every table as it was.
    if (cached_bytes(e) + record.size > kPreloadCacheMaxBytes) {
        report_error_fmt(e, kErrNoMemoryForFile, 1, {resolved});
        return -1;
    }
    PreloadSlot fresh;
    try {
        fresh.name = resolved;
    } catch (const std::bad_alloc&) {
        report_error_fmt(e, kErrNoMemoryForFile, 1, {resolved});
        return -1;
    }
    fresh.size = record.size;
    fresh.file_type = record.file_type;
    fresh.data = std::move(record.data);

    size_t at = size_t(position);
    if (full) {
        PreloadSlot& oldest = t.entries[0];
        t.total -= std::min<uint64_t>(t.total, oldest.size);
        oldest = PreloadSlot();
        // Entry 0 is evicted and its emptied slot is rotated to the end, so the other entries keep
        // their order.
        move_to(t, 0, size_t(t.count - 1));
        // With position equal to count, at is count - 1, which is the freed slot. A lower position
        // overwrites an entry that is still in use.
        at = size_t(std::min(position, t.count) - 1);
    } else {
        // Appending puts the new entry at the old count and then grows the count by one.
        ++t.count;
    }
    t.total += fresh.size;
    t.entries[at] = std::move(fresh);
    return 0;
}

}  // namespace vantox
