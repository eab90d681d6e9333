#pragma once
// Writes pack archives (.vpf), update packs and packaged executables: the layouts the engine's
// pack reader and trailer check read (see base/format_constants.h, section Packs).

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace vantox::builder {

struct PackWriterEntry {
    std::string name;           // Shift-JIS game name; stored lower case with '\' separators
    std::vector<uint8_t> data;  // the file's bytes
    uint8_t file_type = 0xFF;   // 0xFF: from the name's extension
    bool compress = false;      // zlib instead of stored
    bool repair = true;         // write a repair record behind the stored bytes
};

// The name-length table the engine decodes with (its own inverse).
std::array<uint8_t, 256> pack_name_length_table();

// The repair record for an entry's stored bytes: parity length, block count, block CRCs and
// the parity block.
std::vector<uint8_t> make_repair_record(std::span<const uint8_t> stored);

// Where each entry went, for tests and tools that patch a pack afterwards.
struct PackLayoutEntry {
    uint32_t index_position = 0;  // of the entry's CRC in the index
    uint32_t data_position = 0;   // of its stored bytes
    uint32_t stored_size = 0;
};

// A whole pack. Returns false (and leaves out empty) for a name longer than 255 bytes or a
// pack too large for 32-bit positions.
bool write_pack(const std::vector<PackWriterEntry>& entries, std::vector<uint8_t>& out,
                std::vector<PackLayoutEntry>* layout = nullptr, uint32_t version = 450);

// A module file the packaged executable carries for the program to load from itself.
struct CarriedModuleFile {
    std::string name;  // the file name the program looks for
    std::vector<uint8_t> data;
};

// The engine's executable with a pack appended behind a "VTER" trailer; a non-empty preview
// bitmap makes it a screen saver. Modules go between the preview and the pack.
std::vector<uint8_t> write_packaged_executable(std::span<const uint8_t> plain_exe, std::span<const uint8_t> pack,
                                               std::span<const uint8_t> preview_bmp = {},
                                               std::span<const CarriedModuleFile> modules = {});

bool write_bytes_to_file(const std::string& host_path, std::span<const uint8_t> bytes);

// Packs every file below a host folder; entry names are the paths relative to it in Shift-JIS,
// lower case, with '\' separators, in name order. A pack named update1.vpf .. update9.vpf
// beside a game's packs replaces their entries of the same names.
bool write_pack_from_folder(const std::string& host_folder, const std::string& pack_path, bool compress);

// The [packs] section of a game source (game_source.h).
struct SourceSection;
bool build_packs_section(const SourceSection& section, std::map<std::string, std::vector<uint8_t>>& out,
                         std::string& error);
// The same files left loose in the output, for a game that becomes one pack as a whole.
bool build_packs_section_loose(const SourceSection& section, std::map<std::string, std::vector<uint8_t>>& out,
                               std::string& error);

}  // namespace vantox::builder
