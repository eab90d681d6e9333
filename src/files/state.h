#pragma once
// The state of the files subsystem: the pack list and index, the flags the executable trailer
// sets, and the in-memory sources the loader searches first.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vantox {

// One file preloaded by a script (filled by the preload cache).
struct PreloadSlot {
    std::string name;
    uint32_t size = 0;
    uint8_t file_type = 0;
    std::vector<uint8_t> data;
};

struct PreloadTable {
    std::vector<PreloadSlot> entries = std::vector<PreloadSlot>(513);
    int32_t count = 0;
    uint64_t total = 0;  // bytes of the entries in use
};

// One file handed over by the script compiler in development mode.
struct CompilerFile {
    std::string name;
    std::vector<uint8_t> data;
};

struct FilesState {
    // Pack list: paths relative to the game folder, lower case, by pack number.
    std::vector<std::string> pack_paths;
    std::vector<uint32_t> pack_entry_counts;  // the counts the packs were registered with
    std::array<std::string, 10> update_pack_paths;  // [1..9], empty when not found
    int32_t pack_count = 0;
    int32_t entry_total = 0;
    // The index: parallel arrays sorted by name CRC; a position is that of the entry's coded
    // name length in its pack.
    std::vector<uint32_t> entry_crc;
    std::vector<int32_t> entry_pack;
    std::vector<uint32_t> entry_position;
    std::array<uint8_t, 256> name_length_table{};

    // The executable trailer.
    uint32_t plain_exe_size = 0;
    uint64_t exe_file_size = 0;
    uint32_t appended_pack_offset = 0;
    uint8_t screensaver_mode = 0;
    uint8_t release_data = 0;
    uint8_t packs_appended = 0;

    std::array<PreloadTable, 4> preload_tables;
    std::vector<CompilerFile> compiler_files;
    // Resources already noted as missing (kind and folded name), each noted once.
    std::set<std::string> missing_noted;
};

}  // namespace vantox
