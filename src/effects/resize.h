#pragma once
// Resize and rotation of a layer: a rectangle of layer A resampled to an output size with one of
// eight methods, or the whole of A turned about its centre, written into B or back into A.
// Positions are integer fixed point (24.8 for the resamplers, 16.16 for the rotation) with
// integer weights, so every form has exactly one result.

#include <cstdint>

#include "graphics/scalers.h"
#include "graphics/pixel_kernels.h"

namespace vantox {

struct Engine;
struct ObjectNode;

// Rectangle (inclusive) and output size in 1/100 pixel; the rectangle may reach outside A.
// method: 10, 21, 31, 41, 42, 43, 44 or 51 (another writes nothing). b_indicator 0: the result
// replaces A's pixels. 0, or -1 when no destination buffer could be had.
int resize_layer_rect(Engine& e, ObjectNode* a, ObjectNode* b, int64_t x1, int64_t y1, int64_t x2,
                      int64_t y2, int64_t output_width, int64_t output_height, int32_t b_indicator,
                      int32_t method);

// Turns the whole of A by angle degrees (counter-clockwise on screen); the rectangle is not
// used. method 11 rounds sample positions toward minus infinity, 12 toward zero.
// 0, or -1 after an allocation failure.
int rotate_layer(Engine& e, ObjectNode* a, ObjectNode* b, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                 int32_t angle, int32_t b_indicator, int32_t method);

// The resamplers: (px1, py1)-(px2, py2) whole source pixels (inclusive, possibly outside the
// source), the source a full pixel buffer of src_width x src_height, the destination
// dst_width x dst_height. Rows may run on the workers; every pixel of the destination is written.
void resample_bicubic_fixed(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                            int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                            int32_t dst_height);
void resample_lanczos2(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                       int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                       int32_t dst_height);
// Shrink only: when the source span is smaller than the output they write nothing.
void resample_bilinear_2x2(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                           int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                           int32_t dst_height);
void shrink_area_average(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                         int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                         int32_t dst_height);
// rounded: the nested rounding averages of the SSE form, else the truncated mean of four.
void shrink_average_2x2(RowWorkers& workers, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                        int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                        int32_t dst_height, bool rounded);
// Box reduction by src_width / dst_width in both axes from (px1, py1); rows on the workers.
// Factor 2 runs through the kernel table's reduce_2x2.
void dispatch_reduce_job(RowWorkers& workers, Reduce2x2Fn reduce_2x2, uint8_t* dst, const uint8_t* src, int64_t px1, int64_t py1,
                         int64_t px2, int64_t py2, int32_t src_width, int32_t src_height, int32_t dst_width,
                         int32_t dst_height);

// Rotation kernels; source and destination are width x height.
void rotate_kernel_11(uint8_t* dst, const uint8_t* src, int32_t src_width, int32_t src_height, int32_t dst_width,
                      int32_t dst_height, int32_t angle);
void rotate_kernel_12(uint8_t* dst, const uint8_t* src, int32_t src_width, int32_t src_height, int32_t dst_width,
                      int32_t dst_height, int32_t angle);

double sinc(double t);
double lanczos2_weight(double t);

}  // namespace vantox
