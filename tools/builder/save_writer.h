#pragma once
// Save files (save\*.sd) written from a readable description, and read back as text for a
// person to inspect. Independent of the engine's own writer and loader, so each checks the
// other.
//
// The [saves] section of a game source: "file = NAME" starts a file (a game name below the
// output folder, e.g. save/demo.sd); each following "SLOT = VALUE" line is a record:
//
//     [saves]
//     file = save/demo.sd
//     1 = int 5                        one element
//     2 = int[2,3] 1 2 3 4 5 6         a whole variable, elements in storage order
//     3 = double[2] 0.5 -1
//     4 = text "ボール" "\n"            texts in double quotes, with the usual escapes
//     5 = image 2x1 ff0000ff 00ff00ff  width x height, then AARRGGBB per pixel

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "builder/game_source.h"

namespace vantox::builder {

struct SaveRecordSource {
    uint32_t slot = 0;
    uint8_t kind = 0;  // 0 variable, 1 image
    std::vector<uint8_t> blob;  // before compression
};

// Variable blobs: dims empty for one element.
std::vector<uint8_t> int_blob(const std::vector<uint32_t>& dims, const std::vector<int64_t>& values);
std::vector<uint8_t> double_blob(const std::vector<uint32_t>& dims, const std::vector<double>& values);
std::vector<uint8_t> text_blob(const std::vector<uint32_t>& dims, const std::vector<std::string>& texts);
// An image blob with a default stored layer record of that size; pixels as 0xAARRGGBB.
std::vector<uint8_t> image_blob(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);

// The file's bytes: records in the order given, each compressed at level 1.
std::vector<uint8_t> write_save_file(const std::vector<SaveRecordSource>& records);

// A text description of a save file: header, table and every record with its decoded blob.
// false (with what was read so far and the fault) when the file is damaged.
bool dump_save_file(std::span<const uint8_t> bytes, std::string& text);

bool build_saves_section(const SourceSection& section, BuildOutput& out, std::string& error);

}  // namespace vantox::builder
