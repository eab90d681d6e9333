#pragma once
// CPU scalers from one 32-bit BGRA pixel buffer into another: nearest neighbour and the two
// sharpened bilinear forms. The presentation uses them to bring window 0's frame to the output
// size; the layer resize uses them too. Everything is integer (24.8 positions, 8-bit weights),
// so each routine has exactly one result and the vectorised row job is checked against a
// scalar model of the same arithmetic.
//
// Sources must be full pixel buffers (width*4*(height+1)+4 bytes): the bilinear scalers read
// the right and lower neighbour of every sampled pixel, which at the last column and row is
// the spare pixel or the spare row.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vantox {

// Runs rows [first, end) of a scaler job on the render workers: with n workers (1 or 2),
// worker 0 takes [first, first + (end - first) / n) and worker 1 the rest, each told its
// number; returns when all are done.
constexpr int32_t max_row_workers = 2;
using RowRange = std::function<void(int32_t first, int32_t end, int32_t worker)>;
class RowWorkers {
public:
    virtual ~RowWorkers() = default;
    virtual void run_rows(int32_t first, int32_t end, const RowRange& rows) = 0;
};

// Splits as the render workers do but computes every part on the calling thread, in worker
// order. The results do not depend on which thread computes a row.
class InlineRowWorkers final : public RowWorkers {
public:
    explicit InlineRowWorkers(int32_t count = 1)
        : count_(count < 1 ? 1 : count > max_row_workers ? max_row_workers : count) {}
    void run_rows(int32_t first, int32_t end, const RowRange& rows) override;

private:
    int32_t count_;
};

// The tables of one call, rebuilt by every call and kept between calls so a frame allocates
// nothing once the sizes settle. Calls sharing one record must not overlap.
struct ScalerTables {
    std::vector<int64_t> columns;         // per destination column: source offset or 24.8 position
    std::vector<int64_t> rows;            // per destination row, likewise
    std::vector<int32_t> column_offsets;  // threaded bilinear: (position >> 8) * 4; nearest: source column
    std::vector<uint16_t> column_weights; // threaded bilinear: 256 - wx and wx, four lanes each
    std::vector<uint16_t> row_cache;      // threaded bilinear: two blended rows per worker
};

// Destination pixels [x0, x1) x [y0, y1).
struct ScaleArea {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ScalerContext {
    ScalerTables& tables;
    RowWorkers& workers;
    // When set, only these destination pixels are written, each as the whole scale writes it;
    // the rest of the destination is left as it was.
    const ScaleArea* area = nullptr;
};

// The destination pixels [first, end) of one axis that read a source pixel in [lo, hi] when
// src_len pixels scale to dst_len from corner to corner as the presentation scales (bilinear:
// corners 0 and 100 * (src_len - 1), size 100 * dst_len; nearest: corners 0 and src_len - 1).
// Bilinear pixels also read the next source pixel, so their span reaches one further.
struct ScaleSpan {
    int32_t first = 0, end = 0;
};
ScaleSpan scaled_span(int32_t lo, int32_t hi, int32_t src_len, int32_t dst_len, bool bilinear);

// Entry i = clamp(trunc(1.25 * (i - 128) + 128), 0, 255): pushes fractions toward the source
// pixel centres so the bilinear image keeps its edges.
const std::array<uint8_t, 256>& sharpen_table();

// Corners (x0, y0)-(x1, y1) are whole inclusive source pixels; the destination is dw x dh.
void scale_nearest(ScalerContext& ctx, uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1, int32_t src_width, int32_t src_height, int32_t dst_width,
                   int32_t dst_height);

// Corners and destination size in 1/100 pixel; the destination has (dw / 100) x (dh / 100)
// pixels. Single thread, on the calling thread.
void scale_bilinear(ScalerContext& ctx, uint8_t* dst, const uint8_t* src, int32_t x0, int32_t y0,
                    int32_t x1, int32_t y1, int32_t src_width, int32_t src_height, int32_t dst_width,
                    int32_t dst_height);

// As scale_bilinear, rows on the render workers, with the vertical blend rounded per term
// (may differ by 1 in a channel from scale_bilinear).
void scale_bilinear_threaded(ScalerContext& ctx, uint8_t* dst, const uint8_t* src, int32_t x0,
                             int32_t y0, int32_t x1, int32_t y1, int32_t src_width,
                             int32_t src_height, int32_t dst_width, int32_t dst_height);

// The threaded bilinear job in two passes over the valid columns [first, end). The horizontal
// pass blends each sampled pixel with its right neighbour into four 16-bit lanes (T or B of
// the formula), so one pass over a source row serves every destination row that samples it;
// the vertical pass blends two such rows into the destination row.
struct HorizontalPass {
    uint16_t* out;           // four lanes per destination column
    const uint8_t* src_row;  // the source row
    const int32_t* offsets;  // byte offset of the sampled pixel in its row, per column
    const uint16_t* weights; // per column: 256 - wx in four lanes, then wx in four lanes
    int32_t first;
    int32_t end;
};
void bilinear_horizontal_scalar(const HorizontalPass& pass);
void bilinear_horizontal_sse2(const HorizontalPass& pass);
// dst pixel c = (top * (256 - wy)) >> 16 + (bottom * wy) >> 16 per channel.
void bilinear_vertical_scalar(uint8_t* dst, const uint16_t* top, const uint16_t* bottom, uint32_t wy,
                              int32_t first, int32_t end);
void bilinear_vertical_sse2(uint8_t* dst, const uint16_t* top, const uint16_t* bottom, uint32_t wy,
                            int32_t first, int32_t end);

// One destination row of the threaded bilinear job straight from its two source rows: the
// same arithmetic as the two passes, for shrinking, where no blended source row would serve a
// second destination row. The AVX2 form runs only where bilinear_fused_avx2_usable().
struct FusedRow {
    uint8_t* dst;               // the destination row
    const uint8_t* top_row;     // source row y
    const uint8_t* bottom_row;  // source row y + 1
    const int32_t* offsets;     // as in HorizontalPass
    const uint16_t* weights;    // as in HorizontalPass
    uint32_t wy;
    int32_t first;
    int32_t end;
};
void bilinear_fused_scalar(const FusedRow& row);
void bilinear_fused_avx2(const FusedRow& row);
bool bilinear_fused_avx2_built();
// Built for AVX2 and run on a processor that has it.
bool bilinear_fused_avx2_usable();

}  // namespace vantox
