#pragma once
// Pack archives (.vpf) and the index over all of them. The index keeps only each entry's name
// CRC, pack number and position, sorted by CRC; names are read from the pack when a lookup's
// CRC matches.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/loader.h"
#include "files/pack_file.h"

namespace vantox {

struct Engine;
struct FilesState;

// One entry of a pack's index as read from it.
struct PackIndexEntry {
    uint32_t crc = 0;
    uint32_t position = 0;  // of the coded name length, from the pack's start
    std::string name;       // decoded
    uint8_t file_type = 0;
};

// The data header of an entry (behind its type byte in the index).
struct PackEntryData {
    uint8_t compression = 0;
    uint32_t unpacked_size = 0;
    uint32_t stored_size = 0;
    uint32_t data_position = 0;
    uint32_t adler = 0;
};

// Builds the name-length table. 0.
int init_descramble_tables(FilesState& files);

// Decodes a stored (inverted) name.
std::string decode_pack_name(std::span<const uint8_t> stored);

// Reads count entries from a pack's index (the bytes from position 32). False when an entry
// does not fit in the index.
bool read_pack_index(const FilesState& files, std::span<const uint8_t> index, uint32_t count,
                     std::vector<PackIndexEntry>& out);

// Opens pack number n of the pack list (the executable when packs are appended). with_folder
// prefixes the game folder when no release data is present, as loads and lookups do.
bool open_pack(Engine& e, int32_t pack_number, PackFile& pack, bool with_folder);

// 0 registered (or skipped for a wrong magic); -1 after a reported limit, version or format
// error; -2 when the pack does not open.
int register_pack(Engine& e, std::string_view path);
int scan_pack_folders(Engine& e, int max_depth, std::string_view start_folder);
// 0, or -1 after a reported error (start-up then stops).
int build_pack_index(Engine& e);

// 2 found, 0 not found, -2 a pack did not open.
int find_in_pack(Engine& e, FileLoadRecord& record, std::string_view name);

// Reads, checks and inflates the entry whose data header is at data_header_pos. 0, -2 damaged
// or not inflatable, -3 other failure; reports as the loader does. out is empty on failure.
int read_pack_entry(Engine& e, const PackFile& pack, uint32_t data_header_pos, std::string_view pack_path,
                    std::string_view name, std::vector<uint8_t>& out);

}  // namespace vantox
