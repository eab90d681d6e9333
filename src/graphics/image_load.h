#pragma once
// Image resources into layers: the name is resolved by the project's extension order, the file
// is loaded through the file loader, decoded by its type and reported on failure. A decode runs
// into an image of its own (a PNG file into the layer's new buffer), which the layer takes only
// on success, so a failed load leaves the layer as it was; a JPEG file is decoded straight into
// the layer's pixels when the layer already has its size (libjpeg fails on most damage before
// the first row, and a failure after it leaves the rows decoded so far).
#include <span>
#include <string_view>

#include "graphics/image_decode.h"

namespace vantox {

struct Engine;
struct FileLoadRecord;
struct LayerState;

// 0, or -1 after the reports. An empty name, or one that no extension finds, gives a one-pixel
// layer (a single transparent pixel) and no report; a name not found is noted in the log.
int load_layer_image(Engine& e, LayerState& body, std::string_view name);

// The layer takes the decoded image: size, pixels (its transparent pixels then carry the fill
// value), transparency and GIF frames; an image of GIF frames without pixels has frame 0 drawn
// into the layer's new buffer. 0, or -1 after the memory report.
int install_layer_image(Engine& e, LayerState& body, DecodedImage&& image, std::string_view name);

// Each decoder loads `record`'s file under its resolved name itself and reports what it found
// wrong; 0 or -1.
int decode_bmp(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved);
// Into a new layer buffer that the layer takes on success; on failure the layer is untouched.
int decode_png(Engine& e, FileLoadRecord& record, LayerState& body, std::string_view resolved);
// Only the frames and the screen's size (decode_gif_frames); install_layer_image draws.
int decode_gif(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved);
int reject_psd(Engine& e, FileLoadRecord& record, std::string_view resolved);

// A JPEG file's bytes into the layer, in place when the size is the same, into a new buffer
// that replaces the old on success otherwise. 0, or -1 after the decoder's reports (not the
// caller's JPEG failure report).
int decode_jpeg_into_layer(Engine& e, std::span<const uint8_t> file, LayerState& body, std::string_view name);
// The file loaded through the loader, then decoded into the layer as above.
int decode_jpeg(Engine& e, FileLoadRecord& record, LayerState& body, std::string_view resolved);

}  // namespace vantox
