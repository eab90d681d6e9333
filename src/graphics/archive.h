#pragma once
// The archive of paired JPEG images: one file of pictures, each a colour JPEG stream and an
// optional grey stream that becomes the alpha channel. Scripts load one archive at a time and
// decode its pictures into layers.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "graphics/image_decode.h"
#include "graphics/image_state.h"

namespace vantox {

struct Engine;
struct LayerState;
struct ObjectNode;

// Checks the header and every table entry against the file's size, then unscrambles the streams
// in place and keeps the file. 0, or -1 for an archive that names bytes it does not hold (or
// holds no picture); `out` is then unchanged.
int parse_image_archive(std::vector<uint8_t>&& file, ImageArchive& out);

// Frees the archive loaded before, then loads this one; -1 (after report kErrFileUnreadable) when
// it cannot be loaded or is malformed, and then no archive is loaded.
int load_image_archive(Engine& e, std::string_view name);
// The count becomes 0; the header values stay for the info command.
void free_image_archive(Engine& e);

// Decodes picture `index` (clamped to the archive) into a leaf layer with a body, marking it
// dirty. Nothing happens without an archive.
void decode_archive_image(Engine& e, ObjectNode* node, int32_t index);

// 0, -1 (no pixel buffer for the new size, or the picture is too large; reported; the layer
// keeps its pixels and size), -2 (libjpeg error; the rows already written stay). A new size is
// marked before and after the change.
int decode_jpeg_colour(Engine& e, std::span<const uint8_t> stream, ObjectNode* node);
// Writes a grey stream of the layer's own size into its alpha bytes; other streams change
// nothing. 0, or -2 after a libjpeg error.
int decode_jpeg_alpha(Engine& e, std::span<const uint8_t> stream, LayerState& body);

}  // namespace vantox
