#pragma once
// The per-pixel operations of the layer image-operation command: brightness, box blur, pixel
// shuffle, mirror and flip, colour balance, threshold, mosaic, fill, negative, saturation,
// sepia and the two rectangle copies, all run through apply_pixel_filter, which writes the
// result back into A (cropping it to the rectangle) or into B.
#include <cstdint>

namespace vantox {

struct Engine;
struct EffectsState;
struct ObjectNode;

enum FilterMode : int {
    kFilterBrightness = 1,
    kFilterBoxBlur = 2,
    kFilterCopyWithAttributes = 3,
    kFilterCopy = 4,
    kFilterPixelShuffle = 5,
    kFilterMirrorHorizontal = 6,
    kFilterColourBalance = 7,
    kFilterThreshold = 13,
    kFilterMosaic = 14,
    kFilterFill = 15,
    kFilterNegative = 18,
    kFilterSaturation = 20,
    kFilterMirrorVertical = 28,
    kFilterSepia = 29,
};

// Fill kinds of kFilterFill.
enum FillKind : int { kFillColour = 1, kFillAlpha = 2, kFillPixel = 3 };

// The rectangle is inclusive, in A's pixels; it is cut to A, and one that is empty after the
// cut changes nothing. 0, or -1 after a reported memory failure (A and B unchanged).
int apply_pixel_filter(Engine& e, int mode, ObjectNode* a, ObjectNode* b, int64_t x1, int64_t y1, int64_t x2,
                       int64_t y2, int64_t value, int b_indicator, int fill_kind);

// What a kernel reads and writes. The rectangle lies within the source; dst has rw x rh pixels
// (whole-layer kernels: the source's size), rows of dst_width.
struct FilterJob {
    uint8_t* dst = nullptr;
    const uint8_t* src = nullptr;
    int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int64_t src_width = 0, src_height = 0, dst_width = 0, dst_height = 0;
    int64_t value = 0;
    uint8_t has_alpha = 0;            // box blur: whether alpha is blurred too
    EffectsState* random = nullptr;   // pixel shuffle: the generator it draws from
    Engine* engine = nullptr;         // box blur: the render workers, when there are any
};

void filter_brightness(const FilterJob& j);
void filter_box_blur(const FilterJob& j);
void filter_pixel_shuffle(const FilterJob& j);
void filter_mirror_horizontal(const FilterJob& j);
void filter_mirror_vertical(const FilterJob& j);
void filter_colour_balance(const FilterJob& j);
void filter_mosaic(const FilterJob& j);
void filter_negative(const FilterJob& j);
void filter_saturation(const FilterJob& j);
void filter_sepia(const FilterJob& j);
// In place on src when dst is null; the rectangle is the part changed.
void filter_threshold(const FilterJob& j);
// As filter_threshold; returns the has-transparency flag the fill decides (kind 1: keep, -1).
int filter_fill(const FilterJob& j, int fill_kind);
// The rectangle of src, row by row, into dst at (0, 0) with rows of dst_width pixels.
void copy_pixel_rect(uint8_t* dst, const uint8_t* src, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                     int64_t src_width, int64_t src_height, int64_t dst_width, int64_t dst_height);

// One pixel's saturation change (0xAARRGGBB in and out), value 0..256 with 128 neutral. Also
// used on whole frames in place.
uint32_t saturate_pixel(uint32_t p, int64_t value);

}  // namespace vantox
