#pragma once
// A fresh engine over a game folder in memory, and the loads of every entry a pack's index names
// through the engine's loader (lookup, check, repair, inflate), so that the targets of packs
// reach the entries and not only the index.
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "core/engine.h"
#include "files/loader.h"
#include "files/pack.h"
#include "fuzz_files.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform.h"

namespace vantox::fuzzing {

struct FolderGame {
    MemoryFolder folder;
    HeadlessPlatform host;
    Platform& platform = host.platform;
    Engine e{platform};

    explicit FolderGame(std::vector<FuzzFile> files) {
        folder.files = std::move(files);
        platform.files = &folder;
        e.core.paths.host_current_folder = "/dev/null/";  // log lines go nowhere
        init_descramble_tables(e.files);
    }
};

inline void load_pack_entries(Engine& e, std::span<const uint8_t> pack, size_t max_loads = 64) {
    if (pack.size() < formats::kPackHeaderSize) return;
    ByteReader r(pack);
    r.skip(8);
    uint32_t count = r.u32();
    uint32_t index_size = r.u32();
    if (index_size > pack.size() - formats::kPackHeaderSize) return;
    std::vector<PackIndexEntry> entries;
    read_pack_index(e.files, pack.subspan(formats::kPackHeaderSize, index_size), count, entries);
    size_t loads = 0;
    for (const PackIndexEntry& entry : entries) {
        if (++loads > max_loads) break;
        FileLoadRecord record;
        if (load_file(e, record, entry.name, 1, 1) == 0 && record.size != record.data.size()) __builtin_trap();
    }
}

}  // namespace vantox::fuzzing
