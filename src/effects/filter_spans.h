#pragma once
// Row forms of the colour operations whose result for a pixel depends on that pixel alone. Each
// has a portable form (the model) and an SSE2 form with the same results; best_filter_spans
// picks the fastest this build runs. Counts are pixels; dst may equal src.
#include <cstdint>

namespace vantox {

// delta: added to B, G and R with saturation at 0 and 255 (alpha kept); taken within -255..255.
using BrightnessSpanFn = void (*)(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t delta);
// Plain per-pixel maps: negative (255 - c) and sepia.
using PixelSpanFn = void (*)(uint8_t* dst, const uint8_t* src, int64_t pixels);

// up and down per channel (B, G, R), each 0..128: the colour balance's two pulls.
using BalanceSpanFn = void (*)(uint8_t* dst, const uint8_t* src, int64_t pixels, const int32_t up[3],
                               const int32_t down[3]);

// The saturation of each pixel at value (128 neutral), alpha kept.
using SaturationSpanFn = void (*)(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t value);

struct FilterSpans {
    BrightnessSpanFn brightness = nullptr;
    PixelSpanFn negative = nullptr;
    PixelSpanFn sepia = nullptr;
    BalanceSpanFn colour_balance = nullptr;
    SaturationSpanFn saturation = nullptr;
};

FilterSpans scalar_filter_spans();
FilterSpans best_filter_spans();

// One sepia pixel (B, G, R, A as 0xAARRGGBB) by the formula, truncating toward zero.
uint32_t sepia_pixel(uint32_t p);

}  // namespace vantox
