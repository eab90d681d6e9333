// GIF files of any content. The index cap is lowered so that each input stays quick; the
// engine's own cap only scales the same bound.
#include <cstddef>
#include <cstdint>

#include "graphics/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::DecodedImage image;
    vantox::GifLimits limits;
    limits.max_total_indices = uint64_t(1) << 20;
    limits.max_frames = 64;
    vantox::decode_gif_bytes(std::span<const uint8_t>(data, size), image, limits);
    return 0;
}
