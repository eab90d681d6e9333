// BMP files of any content: the decoder refuses or reads them within the file and its buffer.
#include <cstddef>
#include <cstdint>

#include "graphics/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::DecodedImage image;
    vantox::decode_bmp_bytes(std::span<const uint8_t>(data, size), image);
    return 0;
}
