/*
 * Combines two layers' pixel buffers, or rebuilds one layer's canvas. The drawing operations first
 * clip A's rectangle placed at (x, y) against the destination. They then hand each clipped row to
 * a kernel from the engine's pixel kernel table, copying the source first when it shares the
 * destination's buffer. Trimming and canvas growth build a new buffer, free the target's old one
 * and mark the target dirty both before and after, so both the old and the new extent are redrawn.
 * The sprite paste only forwards A and B to the graphics texture upload.
 */
#include "effects/layer_blend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/engine.h"
#include "core/log.h"
#include "graphics/layer.h"

namespace vantox {

// Each overhang sets its bit on its own, so an A wider than D on both sides gives 12. For example,
// D 100 wide, A 30 wide at x 80: 80 + 30 > 100 sets 8.
int clip_edge_bits(const LayerState& d, const LayerState& a, int64_t x, int64_t y) {
    int bits = 0;
    if (x + a.width > d.width) bits |= 8;
    if (y + a.height > d.height) bits |= 2;
    if (x < 0) bits |= 4;
    if (y < 0) bits |= 1;
    return bits;
}

// Each axis picks one of four cases from its two edge bits. With a left overhang, for example A 30
// wide at x -10: width 30 + (-10) = 20, drawn from destination column 0 and source column 10. An A
// lying wholly off D comes out with width or height 0 or less, which every caller treats as
// nothing to draw.
ClipResult clip_layer_rect_at(const LayerState& d, const LayerState& a, int bits, int64_t x, int64_t y) {
    ClipResult c;
    switch (bits & 12) {
        case 0: c.width = a.width, c.dst_x = x, c.src_x = 0; break;
        case 4: c.width = a.width + x, c.dst_x = 0, c.src_x = -x; break;
        case 8: c.width = d.width - x, c.dst_x = x, c.src_x = 0; break;
        default: c.width = d.width, c.dst_x = 0, c.src_x = -x; break;
    }
    switch (bits & 3) {
        case 0: c.height = a.height, c.dst_y = y, c.src_y = 0; break;
        case 1: c.height = a.height + y, c.dst_y = 0, c.src_y = -y; break;
        case 2: c.height = d.height - y, c.dst_y = y, c.src_y = 0; break;
        default: c.height = d.height, c.dst_y = 0, c.src_y = -y; break;
    }
    return c;
}

namespace {

// Positions are the signed low 32 bits of what the script gave; the clip's sums are then far
// from overflowing.
int64_t position(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// The edge bits are computed from the truncated positions, so the bits and the rectangle agree.
ClipResult clip_at(const LayerState& d, const LayerState& a, int64_t x, int64_t y) {
    x = position(x);
    y = position(y);
    return clip_layer_rect_at(d, a, clip_edge_bits(d, a, x, y), x, y);
}

// The source's pixels, or a copy of them when the destination is the same buffer: a drawing
// at an offset would otherwise read rows it has already written.
const uint8_t* source_pixels(const LayerState& src, const uint8_t* dst, std::vector<uint8_t>& copy) {
    // Only the very same buffer counts; any other pointer is read in place.
    if (src.pixels != dst) return src.pixels;
    copy.assign(src.pixels, src.pixels + size_t(src.width) * size_t(src.height) * 4);
    return copy.data();
}

// Pixels are 4 bytes, rows packed with no padding, so the offset is (y * width + x) * 4.
inline uint8_t* pixel(uint8_t* base, int64_t width, int64_t x, int64_t y) {
    return base + size_t(y * width + x) * 4;
}
inline const uint8_t* pixel(const uint8_t* base, int64_t width, int64_t x, int64_t y) {
    return base + size_t(y * width + x) * 4;
}

// The row callback gets the clipped row's start in both buffers and its length in bytes; an empty
// clip calls it not at all.
template <class RowFn>
void for_clip_rows(const ClipResult& c, uint8_t* dst, int64_t dst_width, const uint8_t* src, int64_t src_width,
                   RowFn row) {
    if (c.width < 1 || c.height < 1) return;
    for (int64_t r = 0; r < c.height; ++r)
        row(pixel(dst, dst_width, c.dst_x, c.dst_y + r), pixel(src, src_width, c.src_x, c.src_y + r), c.width * 4);
}

// 256 is full strength, so the kernels are handed a weight in 0..256.
int32_t unit(int32_t v) { return std::clamp(v, 0, 256); }

// 35 and 36: whole pixels of A against B's under them.
int compare_pixels(ObjectNode* a_node, ObjectNode* b_node, int64_t x, int64_t y, bool keep_equal) {
    LayerState* a = layer_body(a_node);
    LayerState* b = layer_body(b_node);
    if (!a || !b) return 0;
    ClipResult c = clip_at(*b, *a, x, y);
    // B is marked as having alpha even when a missing buffer then stops the drawing.
    b->has_alpha = 1;
    if (!a->pixels || !b->pixels) return 0;
    std::vector<uint8_t> copy;
    const uint8_t* src = source_pixels(*a, b->pixels, copy);
    for_clip_rows(c, b->pixels, b->width, src, a->width, [&](uint8_t* d, const uint8_t* s, int64_t bytes) {
        for (int64_t i = 0; i < bytes; i += 4) {
            uint32_t dv, sv;
            std::memcpy(&dv, d + i, 4);
            std::memcpy(&sv, s + i, 4);
            uint32_t out = keep_equal ? (dv == sv ? dv : 0) : (dv != sv ? sv : 0);
            std::memcpy(d + i, &out, 4);
        }
    });
    return 0;
}

}  // namespace

int blit_layer_over(Engine& e, ObjectNode* a_node, ObjectNode* b_node, int64_t x, int64_t y, int64_t, int64_t,
                    int32_t) {
    LayerState* a = layer_body(a_node);
    LayerState* b = layer_body(b_node);
    if (!a || !b) return 0;
    ClipResult c = clip_at(*b, *a, x, y);
    // A fully transparent A returns before B's alpha flag is set, so B is left exactly as it was.
    if (a->opacity == 0) return 0;
    b->has_alpha = 1;
    if (!a->pixels || !b->pixels) return 0;
    const PixelKernelTable& k = e.graphics.pixel_kernel_table;
    int32_t op = unit(a->opacity);
    std::vector<uint8_t> copy;
    const uint8_t* src = source_pixels(*a, b->pixels, copy);
    for_clip_rows(c, b->pixels, b->width, src, a->width, [&](uint8_t* d, const uint8_t* s, int64_t bytes) {
        // Full opacity uses the kernel without an opacity factor.
        if (op == 256)
            k.alpha_compose(d, s, bytes);
        else
            k.alpha_compose_op(d, s, op, bytes);
    });
    return 0;
}

int blit_layer_over_scaled_dest(Engine& e, ObjectNode* a_node, ObjectNode* b_node, int64_t x, int64_t y, int64_t,
                                int64_t, int32_t) {
    LayerState* a = layer_body(a_node);
    LayerState* b = layer_body(b_node);
    if (!a || !b) return 0;
    ClipResult c = clip_at(*b, *a, x, y);
    b->has_alpha = 1;
    if (!a->pixels || !b->pixels) return 0;
    const PixelKernelTable& k = e.graphics.pixel_kernel_table;
    // B's own opacity is clamped into the same 0..256 range and passed to the kernel as the scale;
    // unlike the plain blit there is no early return when A's opacity is 0.
    int32_t op = unit(a->opacity), scale = unit(b->opacity);
    std::vector<uint8_t> copy;
    const uint8_t* src = source_pixels(*a, b->pixels, copy);
    for_clip_rows(c, b->pixels, b->width, src, a->width, [&](uint8_t* d, const uint8_t* s, int64_t bytes) {
        if (op == 256)
            k.alpha_compose_scaled(d, s, scale, bytes);
        else
            k.alpha_compose_scaled_op(d, s, scale, op, bytes);
    });
    return 0;
}

int blend_two_layers(Engine& e, ObjectNode* a_node, ObjectNode* b_node, ObjectNode* c_node, int64_t x, int64_t y,
                     int64_t, int64_t, int64_t value, int32_t) {
    LayerState* a = layer_body(a_node);
    LayerState* b = layer_body(b_node);
    LayerState* cl = layer_body(c_node);
    if (!a || !cl) return 0;
    // The clip is A against C, so C is the destination and A's position decides where the mix
    // lands.
    ClipResult c = clip_at(*cl, *a, x, y);
    cl->has_alpha = 1;
    // A negative value would give weights outside a byte: it counts as weight 0 (all A).
    int32_t t = std::clamp(std::min(int32_t(value), 255) + 1, 0, 256);
    if (!b || !a->pixels || !b->pixels || !cl->pixels || c.height < 1 || c.width < 1) return 0;
    // B is read at A's coordinates; the part of A that B does not cover is left out.
    int64_t width = std::min<int64_t>(c.width, b->width - c.src_x);
    int64_t height = std::min<int64_t>(c.height, b->height - c.src_y);
    if (width < 1 || height < 1) return 0;
    std::vector<uint8_t> copy_a, copy_b;
    // A and B are each copied only when they are C's own buffer, since C's rows are written while
    // they are read.
    const uint8_t* pa = source_pixels(*a, cl->pixels, copy_a);
    const uint8_t* pb = source_pixels(*b, cl->pixels, copy_b);
    const PixelKernelTable& k = e.graphics.pixel_kernel_table;
    for (int64_t r = 0; r < height; ++r)
        k.lerp_bytes(pixel(cl->pixels, cl->width, c.dst_x, c.dst_y + r), pixel(pa, a->width, c.src_x, c.src_y + r),
                     pixel(pb, b->width, c.src_x, c.src_y + r), t, width * 4);
    return 0;
}

int keep_differing_pixels(Engine&, ObjectNode* a, ObjectNode* b, int64_t x, int64_t y, int64_t, int64_t, int64_t,
                          int32_t) {
    return compare_pixels(a, b, x, y, false);
}

int keep_equal_pixels(Engine&, ObjectNode* a, ObjectNode* b, int64_t x, int64_t y, int64_t, int64_t, int64_t,
                      int32_t) {
    return compare_pixels(a, b, x, y, true);
}

// For example, source columns 0..9 sent to dst_x -3 on a destination 5 wide: cx1 = max(0, 0, 3) =
// 3 and cx2 = min(9, src_width - 1, 7) = 7. The five pixels land at destination columns 0..4.
void copy_pixel_rect_to(Engine& e, uint8_t* dst, const uint8_t* src, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                        int64_t src_width, int64_t src_height, int64_t dst_x, int64_t dst_y, int64_t dst_width,
                        int64_t dst_height) {
    if (!dst || !src) return;
    // Source columns whose pixel and whose destination both lie inside their buffers.
    int64_t cx1 = std::max({x1, int64_t(0), x1 - dst_x});
    int64_t cx2 = std::min({x2, src_width - 1, x1 - dst_x + dst_width - 1});
    int64_t cy1 = std::max({y1, int64_t(0), y1 - dst_y});
    int64_t cy2 = std::min({y2, src_height - 1, y1 - dst_y + dst_height - 1});
    if (cx2 < cx1 || cy2 < cy1) return;
    const PixelKernelTable& k = e.graphics.pixel_kernel_table;
    for (int64_t sy = cy1; sy <= cy2; ++sy)
        k.copy_span(pixel(dst, dst_width, dst_x + (cx1 - x1), dst_y + (sy - y1)), pixel(src, src_width, cx1, sy),
                    (cx2 - cx1 + 1) * 4);
}

// The result goes into B only when the indicator is nonzero and B is a layer; otherwise A is
// trimmed in place. The scan finds the box of pixels whose alpha byte is nonzero. Each side bit
// then decides whether that side moves in to the box or stays at the layer's edge.
int trim_transparent_edges(Engine& e, ObjectNode* a_node, ObjectNode* b_node, int32_t b_indicator, int32_t side_bits) {
    LayerState* a = layer_body(a_node);
    bool into_b = b_indicator != 0 && layer_body(b_node);
    ObjectNode* t_node = into_b ? b_node : a_node;
    LayerState* t = layer_body(t_node);
    if (!a || !t) return 0;
    // Marks the old extent dirty before the size changes.
    propagate_dirty(t_node);
    if (!a->pixels || a->width < 1 || a->height < 1) return 0;
    int64_t w = a->width, h = a->height;
    int64_t left = w, top = h, right = -1, bottom = -1;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = a->pixels + size_t(y * w) * 4;
        for (int64_t x = 0; x < w; ++x)
            if (row[x * 4 + 3] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
    }
    // A layer with no visible pixel has no border to find: it stays as it is.
    if ((side_bits & 15) != 0 && right < 0) return 0;
    if (!(side_bits & 8)) top = 0;
    if (!(side_bits & 4)) bottom = h - 1;
    if (!(side_bits & 2)) left = 0;
    if (!(side_bits & 1)) right = w - 1;
    int64_t nw = right - left + 1, nh = bottom - top + 1;
    // A target that already has a buffer of the result's size is refilled instead of replaced.
    bool reuse = into_b && t->pixels && nw == t->width && nh == t->height;
    // When B's buffer is A's own, the crop goes through a fresh buffer and is copied back
    // afterwards. This keeps A's rows from being overwritten while they are still being read.
    uint8_t* dst = (reuse && t->pixels != a->pixels) ? t->pixels : alloc_pixel_buffer(e, nullptr, nw, nh, nullptr);
    // The alpha flag is taken from A even when the allocation then fails.
    t->has_alpha = a->has_alpha;
    if (!dst) return -1;
    copy_pixel_rect_to(e, dst, a->pixels, left, top, right, bottom, w, h, 0, 0, nw, nh);
    if (reuse) {
        if (dst != t->pixels) {
            std::memcpy(t->pixels, dst, size_t(nw) * size_t(nh) * 4);
            std::free(dst);
        }
        return 0;
    }
    // When the target is A, its pixels have already been copied out before they are freed.
    std::free(t->pixels);
    t->pixels = dst;
    t->width = int32_t(nw);
    t->height = int32_t(nh);
    propagate_dirty(t_node);
    return 0;
}

int expand_canvas(Engine& e, ObjectNode* a_node, ObjectNode* b_node, int32_t b_indicator, int64_t left, int64_t right,
                  int64_t top, int64_t bottom) {
    LayerState* a = layer_body(a_node);
    // The target is chosen as in the trim: B only when the indicator is nonzero and B is a layer.
    bool into_b = b_indicator != 0 && layer_body(b_node);
    ObjectNode* t_node = into_b ? b_node : a_node;
    LayerState* t = layer_body(t_node);
    if (!a || !t) return 0;
    propagate_dirty(t_node);
    // Margins are held where their sums cannot overflow; sizes that large are refused by the
    // allocation.
    constexpr int64_t far = int64_t(1) << 40;
    left = std::clamp(left, -far, far);
    right = std::clamp(right, -far, far);
    top = std::clamp(top, -far, far);
    bottom = std::clamp(bottom, -far, far);
    // For example, A 100 wide with left 10 and right -20 gives a canvas 90 wide, with A's column 0
    // at column 10 and its last 20 columns cut off.
    int64_t nw = a->width + left + right, nh = a->height + top + bottom;
    // Negative margins crop; a canvas with no pixel left is not made.
    if (nw < 1 || nh < 1) return 0;
    uint8_t* dst = alloc_pixel_buffer(e, nullptr, nw, nh, nullptr);
    if (!dst) return -1;
    const PixelKernelTable& k = e.graphics.pixel_kernel_table;
    // The whole new canvas is cleared first, so any margin A does not cover stays transparent.
    k.fill_pixels(dst, nw * nh * 4, kTransparentFill);
    t->has_alpha = a->has_alpha;
    // A's top-left pixel goes to (left, top). A negative margin moves it off the canvas, and
    // copy_pixel_rect_to leaves out the part that falls outside.
    if (a->pixels)
        copy_pixel_rect_to(e, dst, a->pixels, 0, 0, a->width - 1, a->height - 1, a->width, a->height, left, top, nw,
                           nh);
    std::free(t->pixels);
    t->pixels = dst;
    t->width = int32_t(nw);
    t->height = int32_t(nh);
    propagate_dirty(t_node);
    return 0;
}

int paste_layer_sprite(Engine& e, ObjectNode* a_node, ObjectNode* b_node) {
    LayerState* a = layer_body(a_node);
    LayerState* b = layer_body(b_node);
    if (!a || !b) return 0;
    // B's tiles are refilled in place. A B that has none yet gets them made at its size, so
    // the paste shows when B is next drawn through the device. Without a device (the CPU path)
    // there are no tiles at all, and the upload fails as the missing device's error.
    int keep = b->textures[0] ? 1 : 0;
    auto upload = e.graphics.upload_layer_textures;
    if (!upload || upload(e, *b, *a, keep, nullptr) == -1) {
        write_log(e, "", "VT_PASTESPRITE Error.");
        return -1;
    }
    return 0;
}

}  // namespace vantox
