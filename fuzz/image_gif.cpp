// GIF files of any content at the engine's own limits, and each image that decodes once more
// with its pixels out of memory (image_memory.h). A frame costs only what its data fills, so no
// lowered cap is needed to keep inputs quick; scripts/fuzz.sh bounds each input's time and
// memory instead, and an input that takes longer is a finding.
#include <cstddef>
#include <cstdint>

#include "graphics/image_decode.h"
#include "image_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decode = [&](vantox::DecodedImage& image) {
        return vantox::decode_gif_bytes(std::span<const uint8_t>(data, size), image);
    };
    vantox::DecodedImage image;
    // A frame's indices as large as the screen's pixels fail first, and leave no size.
    if (decode(image) == 0) vantox::fuzzing::check_out_of_memory(image, decode, false);
    return 0;
}
