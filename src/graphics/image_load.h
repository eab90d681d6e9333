#pragma once
// Image resources into pixels: the name is resolved by the project's extension order, the file
// is loaded through the file loader, decoded by its type and reported on failure. The caller
// installs the result into a layer only on success, so a failed load leaves the layer as it was.
#include <string_view>

#include "graphics/image_decode.h"

namespace vantox {

struct Engine;
struct FileLoadRecord;

// 0 with `out` filled (transparent pixels already set to the fill value), or -1 after the
// reports. An empty name, or one that no extension finds, gives the one-pixel image (a single
// transparent pixel) and no report.
int load_image_resource(Engine& e, std::string_view name, DecodedImage& out);

// Each decoder loads `record`'s file under its resolved name itself and reports what it found
// wrong; 0 or -1.
int decode_bmp(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved);
int decode_png(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved);
int decode_jpeg(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved);
int decode_gif(Engine& e, FileLoadRecord& record, DecodedImage& out, std::string_view resolved);
int reject_psd(Engine& e, FileLoadRecord& record, std::string_view resolved);

// The memory report of a pixel buffer that could not be had: the log line, then `code`.
void report_pixel_memory(Engine& e, int32_t code, std::string_view name, int32_t width, int32_t height);

}  // namespace vantox
