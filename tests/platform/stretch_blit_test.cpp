// The blit every window's frame goes through: each canvas pixel of the rectangle takes source
// pixel src_x + i * src_w / dst_w (and likewise in y), clipped to both, alpha forced opaque.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/window_system.h"

namespace vantox {
namespace stretch_blit_test {
namespace {

// The mapping written out pixel by pixel.
void reference_blit(std::vector<uint32_t>& dst, int32_t dw, int32_t dh, const std::vector<uint32_t>& src, int32_t sw,
                    int32_t sh, const ScreenRect& s, const ScreenRect& d) {
    if (s.width <= 0 || s.height <= 0 || d.width <= 0 || d.height <= 0) return;  // an empty rectangle draws nothing
    for (int64_t y = 0; y < dh; ++y) {
        if (y < d.y || y >= int64_t(d.y) + d.height) continue;
        int64_t sy = s.y + (y - d.y) * s.height / d.height;
        if (sy < 0 || sy >= sh) continue;
        for (int64_t x = 0; x < dw; ++x) {
            if (x < d.x || x >= int64_t(d.x) + d.width) continue;
            int64_t sx = s.x + (x - d.x) * s.width / d.width;
            if (sx < 0 || sx >= sw) continue;
            dst[size_t(y * dw + x)] = src[size_t(sy * sw + sx)] | 0xFF000000u;
        }
    }
}

TEST(StretchBlit, EveryPixelIsTheMappedSourcePixel) {
    constexpr int32_t sw = 37, sh = 23, dw = 61, dh = 41;
    std::mt19937 rng(7);
    std::vector<uint32_t> src(size_t(sw) * sh);
    for (auto& p : src) p = rng();
    const PixelView view{reinterpret_cast<const uint8_t*>(src.data()), sw, sh, int64_t(sw) * 4};
    struct Case {
        ScreenRect s, d;
    };
    const Case cases[] = {
        {{0, 0, sw, sh}, {0, 0, sw, sh}},        // one to one
        {{5, 3, 20, 10}, {11, 7, 20, 10}},       // one to one, both moved
        {{0, 0, sw, sh}, {-9, -4, sw, sh}},      // one to one, off the canvas's top left
        {{0, 0, sw, sh}, {40, 30, sw, sh}},      // one to one, off its bottom right
        {{-6, -2, 30, 20}, {3, 3, 30, 20}},      // source rectangle partly before the image
        {{20, 10, 30, 20}, {0, 0, 30, 20}},      // and partly after it
        {{0, 0, sw, sh}, {0, 0, dw, dh}},        // enlarged
        {{0, 0, sw, sh}, {3, 2, 17, 9}},         // reduced
        {{4, 4, 10, 10}, {-7, 5, 70, 50}},       // enlarged past every edge
        {{-3, 0, 12, sh}, {0, 0, 25, dh}},       // enlarged from partly outside the image
        {{0, 0, sw, sh}, {0, 0, 0, dh}},         // nothing to draw
        {{0, 0, 0, sh}, {0, 0, dw, dh}},
        {{0, 0, sw, sh}, {dw, 0, 10, 10}},       // wholly off the canvas
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> want(size_t(dw) * dh, 0x12345678u), got = want;
        reference_blit(want, dw, dh, src, sw, sh, c.s, c.d);
        stretch_blit(got.data(), dw, dh, view, c.s, c.d);
        ASSERT_EQ(got, want) << "source " << c.s.x << "," << c.s.y << " " << c.s.width << "x" << c.s.height
                             << " to " << c.d.x << "," << c.d.y << " " << c.d.width << "x" << c.d.height;
    }
}

}  // namespace
}  // namespace stretch_blit_test
}  // namespace vantox
