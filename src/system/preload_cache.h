#pragma once
// The preload cache: scripts read image and sound files into one of four tables of at most 512
// entries, oldest first, and the file loader serves later loads of those names from memory
// (files/loader.cpp looks in the tables before any other source).

#include <cstdint>
#include <string_view>

namespace vantox {

struct Engine;

inline constexpr int32_t kPreloadTableEntries = 512;
// The most all four tables hold together; a preload beyond it is refused as out of memory.
inline constexpr uint64_t kPreloadCacheMaxBytes = uint64_t(1) << 30;

// Caches the resource name (kind 0 image, 1 sound, by the project's extension orders) in
// table 0..3: at index position (the table's count), or, with full set, at the last place after
// the oldest entry is dropped. A name cached in this table already only moves to the last
// place. 0 (also when nothing has that name) or -1 after a report; a failure leaves the tables
// as they were.
int preload_file_to_cache(Engine& e, int32_t table, int32_t position, std::string_view name, int kind, bool full);
// Frees the entry's name and closes the gap; its data is the caller's to store again.
void remove_cache_entry(Engine& e, int32_t table, int32_t index);

}  // namespace vantox
