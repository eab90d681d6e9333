// GIF files of any content, and each image that decodes once more with its pixels out of memory
// (image_memory.h). The index cap is lowered so that each input stays quick; the engine's own
// cap only scales the same bound.
#include <cstddef>
#include <cstdint>

#include "graphics/image_decode.h"
#include "image_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::GifLimits limits;
    limits.max_total_indices = uint64_t(1) << 20;
    limits.max_frames = 64;
    auto decode = [&](vantox::DecodedImage& image) {
        return vantox::decode_gif_bytes(std::span<const uint8_t>(data, size), image, limits);
    };
    vantox::DecodedImage image;
    // A frame's indices as large as the screen's pixels fail first, and leave no size.
    if (decode(image) == 0) vantox::fuzzing::check_out_of_memory(image, decode, false);
    return 0;
}
