#pragma once
// The 32-bit header every drawing of a window describes its source with; a negative height
// means top-down rows. Each window record keeps one; the presentation fills it in.

#include <cstdint>

namespace vantox {

struct BitmapHeader {
    uint32_t size = 0;
    int32_t width = 0, height = 0;
    uint16_t planes = 0, bit_count = 0;
    uint32_t compression = 0;
    uint32_t spare_colour = 0;
};

}  // namespace vantox
