#pragma once
// Writes archives of paired JPEG images: each picture a colour JPEG stream and an optional grey
// stream for its alpha, scrambled with the engine's fixed pattern.
#include <cstdint>
#include <vector>

namespace vantox::builder {

struct ArchivePicture {
    std::vector<uint8_t> colour_jpeg;
    std::vector<uint8_t> alpha_jpeg;  // empty for colour-only archives
};

struct ImageArchiveSource {
    uint32_t alpha_flag = 0;  // 0 colour only, 1 colour and alpha
    uint32_t header_values[3] = {0, 0, 0};
    std::vector<ArchivePicture> pictures;
};

// The archive's bytes; empty when the pictures do not fit the format's 32-bit offsets.
std::vector<uint8_t> build_image_archive(const ImageArchiveSource& source);

// Baseline (or progressive) JPEG streams for archives and test fixtures. `pixels` holds rows of
// width x components bytes: 3 for R,G,B, 1 for grey. Empty on a libjpeg error.
std::vector<uint8_t> encode_archive_jpeg(const uint8_t* pixels, int width, int height, int components,
                                         int quality, bool progressive = false);

}  // namespace vantox::builder
