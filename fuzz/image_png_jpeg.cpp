// PNG and JPEG files of any content through the library decoders and their error exits.
#include <cstddef>
#include <cstdint>

#include "graphics/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::DecodedImage image;
    std::span<const uint8_t> file(data, size);
    if (size > 0 && data[0] == 0x89)
        vantox::decode_png_bytes(file, image);
    else
        vantox::decode_jpeg_bytes(file, image);
    return 0;
}
