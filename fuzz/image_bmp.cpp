// BMP files of any content: the decoder refuses or reads them within the file and its buffer,
// and each image that decodes once more with its pixels out of memory (image_memory.h).
#include <cstddef>
#include <cstdint>

#include "graphics/image_decode.h"
#include "image_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto decode = [&](vantox::DecodedImage& image) {
        return vantox::decode_bmp_bytes(std::span<const uint8_t>(data, size), image);
    };
    vantox::DecodedImage image;
    if (decode(image) == 0) vantox::fuzzing::check_out_of_memory(image, decode);
    return 0;
}
