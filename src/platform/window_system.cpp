#include "platform/window_system.h"

#include <algorithm>
#include <cstring>

namespace vantox {

void stretch_blit(uint32_t* dst, int32_t dst_width, int32_t dst_height, const PixelView& src,
                  const ScreenRect& src_rect, const ScreenRect& dst_rect) {
    if (!dst || !src.pixels || dst_rect.width <= 0 || dst_rect.height <= 0 || src_rect.width <= 0 ||
        src_rect.height <= 0)
        return;
    int64_t x_begin = std::max<int64_t>(dst_rect.x, 0), x_end = std::min<int64_t>(int64_t(dst_rect.x) + dst_rect.width, dst_width);
    int64_t y_begin = std::max<int64_t>(dst_rect.y, 0), y_end = std::min<int64_t>(int64_t(dst_rect.y) + dst_rect.height, dst_height);
    for (int64_t y = y_begin; y < y_end; ++y) {
        int64_t sy = src_rect.y + (y - dst_rect.y) * src_rect.height / dst_rect.height;
        if (sy < 0 || sy >= src.height) continue;
        const uint8_t* row = src.pixels + sy * src.stride;
        uint32_t* out = dst + y * dst_width;
        for (int64_t x = x_begin; x < x_end; ++x) {
            int64_t sx = src_rect.x + (x - dst_rect.x) * src_rect.width / dst_rect.width;
            if (sx < 0 || sx >= src.width) continue;
            uint32_t v;
            std::memcpy(&v, row + sx * 4, 4);
            out[x] = v | 0xFF000000u;
        }
    }
}

}  // namespace vantox
