#pragma once
// Layers written as image files: BMP by the engine, PNG through libpng, JPEG through libjpeg.
// Each image is made in memory and then put into its file whole (HostFiles::replace_file), so a
// failed export never leaves half a file in place of a good one.

#include <cstdint>
#include <string>
#include <vector>

namespace vantox {

struct Engine;
struct LayerState;

// The file's bytes. false for a layer without pixels or after a library error.
bool encode_layer_bmp(const LayerState& layer, std::vector<uint8_t>& out);
bool encode_layer_png(const LayerState& layer, int level, std::vector<uint8_t>& out);
bool encode_layer_jpeg(const LayerState& layer, int quality, std::vector<uint8_t>& out);

// Write the layer into the game file name (extension already given). 0; -1 when the file
// cannot be made or written (after the box "File Create Error."); -2 when the image could not
// be encoded (logged); save_layer_png gives 1 when the game is closing after the write.
int save_layer_bmp(Engine& e, const LayerState& layer, const std::string& name);
int save_layer_png(Engine& e, const LayerState& layer, const std::string& name, int level);
int save_layer_jpeg(Engine& e, const LayerState& layer, const std::string& name, int quality);

}  // namespace vantox
