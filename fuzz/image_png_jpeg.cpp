// PNG and JPEG files of any content through the library decoders and their error exits, and
// each image that decodes once more with its pixels out of memory (image_memory.h).
#include <cstddef>
#include <cstdint>

#include "graphics/image_decode.h"
#include "image_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> file(data, size);
    auto decode = [&](vantox::DecodedImage& image) {
        if (size > 0 && data[0] == 0x89) return vantox::decode_png_bytes(file, image);
        return vantox::decode_jpeg_bytes(file, image);
    };
    vantox::DecodedImage image;
    if (decode(image) == 0) vantox::fuzzing::check_out_of_memory(image, decode);
    return 0;
}
