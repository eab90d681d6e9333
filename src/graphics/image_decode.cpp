/*
 * Sizes image buffers in the layer layout, and records a failed allocation's size for the report.
 */
#include "graphics/image_decode.h"

#include <algorithm>
#include <new>

namespace vantox {

bool alloc_image(DecodedImage& image, int64_t width, int64_t height, bool zeroed) {
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
    PixelVector pixels;
    try {
        if (zeroed) {
            pixels.assign(layer_buffer_pixels(width, height), 0);
        } else {
            pixels.resize(layer_buffer_pixels(width, height));
            // Only the spare row and pixel are zeroed: for 2 x 2, 2*3+1 = 7 pixels, indices 4 to 6
            // become 0.
            std::fill(pixels.begin() + ptrdiff_t(width * height), pixels.end(), 0u);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The image changes only after allocation succeeds, so a false return leaves it as it was.
    image.pixels = std::move(pixels);
    image.width = int32_t(width);
    image.height = int32_t(height);
    return true;
}

int out_of_memory(DecodedImage& image, int64_t width, int64_t height) {
    image = DecodedImage();
    image.width = int32_t(width);
    image.height = int32_t(height);
    return kErrOutOfMemory;
}

}  // namespace vantox
