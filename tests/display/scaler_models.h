#pragma once
// Straightforward models of the CPU scalers, one destination pixel at a time from the formulas,
// for exact comparison with the engine's table-driven and vectorised forms.

#include <cstdint>
#include <random>
#include <vector>

namespace vantox::test {

// A pixel buffer laid out as the engine's: width*4*(height+1)+4 bytes, the spare row and
// spare pixel filled with `spare` so that a read of them with a non-zero weight shows.
struct Pixels {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;

    Pixels(int32_t w, int32_t h, uint8_t spare = 0)
        : width(w), height(h), bytes(size_t(w) * 4 * size_t(h + 1) + 4, spare) {}
    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    uint32_t at(int32_t x, int32_t y) const {
        const uint8_t* p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    void set(int32_t x, int32_t y, uint32_t v) {
        uint8_t* p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 4];
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
    void fill_random(uint32_t seed) {
        std::mt19937 rng(seed);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) set(x, y, uint32_t(rng()));
    }
};

inline int64_t model_sharpen(int64_t frac) {
    double v = 1.25 * double(frac - 128) + 128.0;
    int64_t t = int64_t(v);  // truncation toward zero
    return t < 0 ? 0 : t > 255 ? 255 : t;
}

// Destination (dw x dh) from whole-pixel corners.
inline Pixels model_nearest(const Pixels& src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dw,
                            int32_t dh) {
    Pixels out(dw, dh);
    int64_t sx = ((int64_t(x1) - x0 + 1) * 65536) / dw, sy = ((int64_t(y1) - y0 + 1) * 65536) / dh;
    for (int32_t r = 0; r < dh; ++r)
        for (int32_t c = 0; c < dw; ++c) {
            int64_t x = x0 + ((c * sx) >> 16), y = y0 + ((r * sy) >> 16);
            out.set(c, r, x >= 0 && y >= 0 && x < src.width && y < src.height ? src.at(int32_t(x), int32_t(y)) : 0);
        }
    return out;
}

// Both bilinear forms; `threaded` picks the per-term rounding of the row job.
inline Pixels model_bilinear(const Pixels& src, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dw,
                             int32_t dh, bool threaded) {
    Pixels out(dw / 100, dh / 100);
    int64_t fx = (x0 % 100) * 256 / 100, fy = (y0 % 100) * 256 / 100;
    int64_t divx = dw == 100 ? 100 : dw - 100, divy = dh == 100 ? 100 : dh - 100;
    for (int32_t r = 0; r < out.height; ++r)
        for (int32_t c = 0; c < out.width; ++c) {
            int64_t px = int64_t((__int128(256) * c + fx) * (int64_t(x1) - x0) / divx);
            int64_t py = int64_t((__int128(256) * r + fy) * (int64_t(y1) - y0) / divy);
            int64_t sx = x0 / 100 + (px >> 8), sy = y0 / 100 + (py >> 8);
            if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) {
                out.set(c, r, 0);
                continue;
            }
            uint32_t wx = uint32_t(model_sharpen(px & 255)), wy = uint32_t(model_sharpen(py & 255));
            // The right and lower neighbours come straight from memory, spare bytes included.
            size_t base = (size_t(sy) * size_t(src.width) + size_t(sx)) * 4, below = base + size_t(src.width) * 4;
            uint32_t v = 0;
            for (int ch = 0; ch < 4; ++ch) {
                uint32_t t = src.bytes[base + ch] * (256 - wx) + src.bytes[base + 4 + ch] * wx;
                uint32_t b = src.bytes[below + ch] * (256 - wx) + src.bytes[below + 4 + ch] * wx;
                uint32_t o = threaded ? ((t * (256 - wy)) >> 16) + ((b * wy) >> 16)
                                      : ((t >> 8) * (256 - wy) + (b >> 8) * wy) >> 8;
                v |= o << (8 * ch);
            }
            out.set(c, r, v);
        }
    return out;
}

}  // namespace vantox::test
