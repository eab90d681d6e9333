#pragma once
// The one loader every subsystem reads game files through. A name is a game name (Shift-JIS,
// lower case, '\' separators); the loader looks in the preload tables, the compiler's files,
// loose files and packs, and returns the whole file in memory.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantox {

struct Engine;

// The largest file the loader reads into memory; larger ones are reported as out of memory.
inline constexpr uint64_t kMaxFileLoadSize = uint64_t(1) << 30;

enum class SourceKind : uint8_t { None = 0, Loose = 1, Pack = 2, Compiler = 3, Preloaded = 4 };

// File type codes: 0 not determined, 1 BMP, 2 PNG, 3 JPEG, 4 GIF, 5 WAV, 6 Ogg Vorbis, 7 PSD.
struct FileLoadRecord {
    uint32_t size = 0;
    std::vector<uint8_t> data;
    SourceKind source_kind = SourceKind::None;
    uint8_t file_type = 0;
    int32_t entry_index = -1;
    int32_t pack_number = -1;
    uint32_t entry_data_position = 0;
    int32_t compiler_file_index = -1;
    int32_t preload_table = -1;
    int32_t preload_slot = -1;
};

// 0 loaded; -1 not found or not openable; -2 pack entry damaged or not inflatable; -3 other
// failure. report 0 suppresses the not-found reports; search 0 loads from the location already
// in the record (set by resolve_resource).
int load_file(Engine& e, FileLoadRecord& record, std::string_view name, uint8_t report, uint8_t search);

// What resolve_resource found: a missing resource is no error; failed is one (a pack that did
// not open, or a kind other than 0 and 1).
enum class ResourceLookup { found, missing, failed };
// kind 0 image, 1 sound: tries the project's extension order.
ResourceLookup resolve_resource(Engine& e, FileLoadRecord& location, std::string& out_name, std::string_view name,
                                int kind);

// A resource that is missing under every name of its kind, but whose name as given (with an
// extension of another kind, such as "theme.mp3") answers a file: there, but not of its kind.
bool resource_of_other_type(Engine& e, std::string_view name, int kind);

// Whether something that is no readable file (a folder, a FIFO, a file that does not open)
// stands where a loose file of the resource would be, so that a missing resource is a fault
// of the game folder rather than a resource the game goes without.
bool resource_blocked(Engine& e, std::string_view name, int kind);
// A resource the game goes without: said once per name and kind in the log and to whoever
// started the program, with the script's file and line where there is one, since nothing on
// the screen says it.
void note_missing_resource(Engine& e, std::string_view name, int kind);

// The sources one by one. Each fills the record's location on a hit.
int find_in_preload_tables(Engine& e, FileLoadRecord& record, std::string_view name);  // 4 or 0
int find_in_compiler_files(Engine& e, FileLoadRecord& record, std::string_view name);  // 3 or 0
// 1 or 0; set_type takes the file type from the extension (unchanged when none matches).
int find_loose_file(Engine& e, FileLoadRecord& record, std::string_view name, bool set_type);
// All sources in the loader's order: the kind found, 0 none, -2 a pack did not open.
int search_all_sources(Engine& e, FileLoadRecord& record, std::string_view name, bool set_type);

// The type code of a name's extension (".bmp" 1 .. ".psd" 7), 0 for any other.
uint8_t file_type_of_name(std::string_view name);
bool ends_with_nocase(std::string_view text, std::string_view suffix);
// 'A'-'Z' to lower case in place, two-byte characters left whole.
void lowercase_path(std::string& text);

}  // namespace vantox
