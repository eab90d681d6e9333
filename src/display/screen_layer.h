#pragma once
// What presentation reads and marks on a window's screen layer: the group layer whose
// composited image the window shows. A stand-in with the layer record's field names until the
// layer graphics are merged; the window and display code touch screen layers only through it.

#include <cstdint>
#include <vector>

#include "base/rect.h"

namespace vantox {

struct ScreenLayer {
    int32_t x = 0, y = 0;  // position (absolute: a screen layer is a root)
    int32_t width = 0, height = 0;
    uint8_t visible = 1;
    uint8_t changed = 0;      // the compositor or a repaint changed the image since the last present
    uint8_t recomposite = 0;  // the whole group must be composited again
    uint8_t all_dirty = 0;
    Rect64 update_rect;       // inclusive edges, as the layer record keeps them
    Rect64 present_dirty;
    // A full pixel buffer: width*4*(height+1)+4 bytes, 32-bit B, G, R, A rows top-down.
    std::vector<uint8_t> pixels;

    // True when the buffer is large enough for its size (the scalers read the spare row).
    bool has_full_buffer() const {
        return width > 0 && height > 0 &&
               pixels.size() >= uint64_t(width) * 4 * (uint64_t(height) + 1) + 4;
    }
};

}  // namespace vantox
