/*
 * Composites a group layer's children into the group's own pixel buffer, limited to its update
 * rectangle. composite_group clips that rectangle to the layer and merges it into the
 * present-dirty rectangle. It then starts at the topmost child that fully covers the rectangle, or
 * clears the rectangle and starts at the first child. Each child from there on has its nested
 * group composited first, then is clipped, given one of four job codes and handed to
 * dispatch_rows. The blend_rows workers pick the kernel by mode and opacity slot. The shared mask
 * weight table is rebuilt for each masked child before its rows are dispatched.
 */
#include "graphics/compositor.h"

#include <algorithm>
#include <string>

#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "graphics/blend_modes.h"

namespace vantox {

namespace {

// 256 is full opacity; clamping keeps the kernel slot and the weights within range.
int32_t clamp_opacity(int32_t o) { return std::clamp(o, 0, 256); }

// Each side on its own: negative to 0, then at most the last column or row.
InclusiveRect64 clip_to_layer(const InclusiveRect64& u, int64_t width, int64_t height) {
    // For example, with a width of 100, a left of -5 becomes 0 and a right of 150 becomes 99.
    auto limit = [](int64_t v, int64_t last) { return std::min(std::max<int64_t>(v, 0), last); };
    return {limit(u.left, width - 1), limit(u.top, height - 1), limit(u.right, width - 1), limit(u.bottom, height - 1)};
}

// Such a child hides everything below it inside u, so drawing can start at it without clearing.
bool is_occluder(const LayerState& c, const InclusiveRect64& u) {
    int64_t x = layer_x(c), y = layer_y(c);
    return c.visible == 1 && c.blend_mode == 0 && c.opacity == 256 && c.has_alpha == 0 &&
           (c.mask_path.empty() || c.mask_progress == 256) && x <= u.left && y <= u.top &&
           x + c.width - 1 >= u.right && y + c.height - 1 >= u.bottom;
}

// The far edges are exclusive here, so a child that ends exactly at u.left does not touch u.
bool passed_over(const LayerState& c, const InclusiveRect64& u) {
    int64_t x = layer_x(c), y = layer_y(c);
    return c.visible == 0 || c.opacity == 0 || (!c.mask_path.empty() && c.mask_progress == 0) || x > u.right ||
           y > u.bottom || x + c.width <= u.left || y + c.height <= u.top || c.skip_composite != 0 ||
           c.width <= 0 || c.height <= 0;
}

// Bit 4 means the child sticks out on the left, 1 on the top, 8 on the right and 2 on the bottom;
// clip_layer_rect reads them as near and far bits.
int edge_bits(const LayerState& c, const InclusiveRect64& u) {
    int64_t x = layer_x(c), y = layer_y(c);
    return (x < u.left ? 4 : 0) | (y < u.top ? 1 : 0) | (x + c.width - 1 > u.right ? 8 : 0) |
           (y + c.height - 1 > u.bottom ? 2 : 0);
}

uint8_t* row_at(uint8_t* pixels, int64_t width, int64_t x, int64_t y) { return pixels + (y * width + x) * 4; }

template <int Group>
void blend_rows(Engine& e, const WorkerJob& job) {
    const PixelKernelTable& k = e.graphics.pixel_kernel_table;
    const BlendKernelTable& table = blend_kernel_table();
    LayerState& dst = *job.dst_layer;
    const LayerState& src = *job.src_layer;
    // Group 3 always uses slot 0 because its odd entries are empty; in the masked groups the
    // opacity is already folded into the weights.
    int32_t index = blend_kernel_index(src.blend_mode, Group == 3 ? 0 : clamp_opacity(src.opacity));
    BlendRowFn row_fn = Group == 0 ? table.opaque[size_t(index)] : Group == 1 ? table.alpha[size_t(index)] : nullptr;
    BlendMaskFn mask_fn =
        Group == 2 ? table.masked[size_t(index)] : Group == 3 ? table.masked_alpha[size_t(index)] : nullptr;
    int64_t bytes = job.width * 4;
    // The rows are offsets within the clipped area, so one job can be split into row ranges across
    // workers.
    for (int64_t r = job.first_row; r < job.end_row; ++r) {
        uint8_t* d = row_at(dst.pixels, dst.width, job.dst_x, job.dst_y + r);
        const uint8_t* s = row_at(src.pixels, src.width, job.src_x, job.src_y + r);
        if constexpr (Group < 2) {
            row_fn(k, d, s, clamp_opacity(src.opacity), bytes);
        } else {
            // The mask is read at source coordinates, which relies on composite_group having
            // checked that the mask and the child are the same size.
            const uint8_t* m = row_at(const_cast<uint8_t*>(job.mask_pixels), job.mask_layer->width, job.src_x,
                                      job.src_y + r);
            mask_fn(k, d, s, m, e.graphics.mask_weight_table, src.mask_progress, src.mask_softness, bytes);
        }
    }
}

}  // namespace

void blend_rows_opaque(Engine& e, const WorkerJob& job) { blend_rows<0>(e, job); }
void blend_rows_alpha(Engine& e, const WorkerJob& job) { blend_rows<1>(e, job); }
void blend_rows_masked(Engine& e, const WorkerJob& job) { blend_rows<2>(e, job); }
void blend_rows_masked_alpha(Engine& e, const WorkerJob& job) { blend_rows<3>(e, job); }

int render_layer_to_pixels(Engine& e, ObjectNode* node) {
    if (!e.graphics.render_layer_to_pixels_hook) {
        // Without a hook, the call logs an error and reports 0.
        write_log(e, "", "VT_D3DDevice Error.");
        return 0;
    }
    return e.graphics.render_layer_to_pixels_hook(e, node);
}

void accumulate_dirty_rect(LayerState& g) {
    // The rectangle is merged first, so a whole-layer report can then overwrite it with the full
    // layer and clear its flag.
    grow_dirty_rect(g.present_dirty, g.update_rect);
    if (g.whole_dirty) {
        g.whole_dirty = 0;
        g.present_dirty = InclusiveRect64{0, 0, int64_t(g.width) - 1, int64_t(g.height) - 1};
    }
}

ClipResult clip_layer_rect(const LayerState& g, const LayerState& c, int bits) {
    const InclusiveRect64& u = g.update_rect;
    int64_t x = layer_x(c), y = layer_y(c);
    ClipResult r;
    // One axis: (position, size, near bit, far bit, update start, update end).
    auto axis = [&bits](int64_t pos, int64_t size, int near_bit, int far_bit, int64_t lo, int64_t hi, int64_t& src,
                        int64_t& dst, int64_t& len) {
        bool near = bits & near_bit, far = bits & far_bit;
        // For example, with x = -10, width 50 and u.left = 0, the near bit gives src 10, dst 0 and
        // len 40; with x = 80, width 50 and u.right = 99, the far bit gives len 20.
        src = near ? lo - pos : 0;
        dst = near ? lo : pos;
        if (near && far) len = hi - lo + 1;
        else if (near) len = size + pos - lo;
        else if (far) len = hi + 1 - pos;
        else len = size;
    };
    axis(x, c.width, 4, 8, u.left, u.right, r.src_x, r.dst_x, r.width);
    axis(y, c.height, 1, 2, u.top, u.bottom, r.src_y, r.dst_y, r.height);
    return r;
}

void build_mask_weights(int32_t* w, int32_t p, int32_t s, int32_t o) {
    // p is progress, s softness and o opacity. With s = 0 every mask byte gets min(255, p) + 1, so
    // p = 128 gives 129 before scaling; values of 1 or less are skipped by the generic masked
    // shapes.
    int32_t base = (s >> 1) * p - 128 * s + p;
    for (int32_t i = 0; i < 256; ++i) {
        // Softness 256 is a hard threshold: for example, with p = 128, mask bytes below 128 get 0
        // and the rest get 256.
        int32_t v = s == 256 ? (i < 256 - p ? 0 : 256) : std::min(255, ((i * s) >> 1) + base) + 1;
        w[i] = (v * o) >> 8;
    }
}

int composite_group(Engine& e, ObjectNode* node, int nested) {
    LayerState* g = layer_body(node);
    if (!g) return 0;
    // This is set before the early returns: top-level groups are marked as having alpha and nested
    // ones are not.
    g->has_alpha = uint8_t(1 - nested);
    if (!g->pixels || !g->needs_composite) return 0;
    if (g->width <= 0 || g->height <= 0) return 0;
    InclusiveRect64& u = g->update_rect;
    // The clipped rectangle is written back into update_rect.
    u = clip_to_layer(u, g->width, g->height);
    bool empty = u.left > u.right || u.top > u.bottom;
    if (empty) {
        // Nothing to redraw; the whole-layer report still stands.
        if (g->whole_dirty) accumulate_dirty_rect(*g);
        return 0;
    }
    accumulate_dirty_rect(*g);

    ObjectNode* start = nullptr;
    // Scanning starts at the last child, so the first occluder found is the topmost one and the
    // children below it are never drawn.
    for (ObjectNode* c = node->last_child; c; c = c->prev) {
        const LayerState* cb = layer_body(c);
        if (cb && is_occluder(*cb, u)) {
            start = c;
            break;
        }
    }
    const PixelKernelTable& k = e.graphics.pixel_kernel_table;
    if (!start) {
        for (int64_t y = u.top; y <= u.bottom; ++y)
            k.clear_span(row_at(g->pixels, g->width, u.left, y), (u.right - u.left + 1) * 4);
        start = node->first_child;
    }

    for (ObjectNode* cn = start; cn; cn = cn->next) {
        LayerState* c = layer_body(cn);
        if (!c) continue;
        // The nested group is composited before the skip test, so its buffer is refreshed even
        // when it is not drawn here.
        if (cn->kind == kGroupNode) composite_group(e, cn, 1);
        if (passed_over(*c, u)) continue;
        ClipResult clip = clip_layer_rect(*g, *c, edge_bits(*c, u));
        e.graphics.clip = clip;

        LayerState* mask = nullptr;
        ObjectNode* mask_node = nullptr;
        if (!c->mask_path.empty()) {
            std::string path;
            // A path that cannot be resolved aborts the whole composite; the children already
            // drawn stay in the buffer.
            if (resolve_object_path(e, path, c->mask_path, e.script.layer_folder, true) < 0) return -1;
            mask_node = find_layer_node(e, e.script.layer_root.get(), path, kFindLeaf);
            mask = layer_body(mask_node);
            if (mask && !mask->pixels) mask = nullptr;  // a mask without pixels masks nothing
        }
        if (!c->pixels) continue;

        // A progress of 256 means the transition is finished, so the child draws unmasked.
        bool masked = mask && c->mask_progress < 256;
        WorkerJob job;
        // The codes follow the BlendKernelTable groups: 101 opaque, 102 masked, 103 alpha, 104
        // masked alpha.
        job.job_code = c->has_alpha == 1 ? (masked ? 104 : 103) : (masked ? 102 : 101);
        if (masked) {
            if (mask->width != c->width || mask->height != c->height) {
                report_script_error_fmt(e, kErrMaskSizeMismatch, 1,
                                        {cn->name, c->width, c->height, mask_node->name, mask->width, mask->height});
                return -1;
            }
            // The shared weight table is overwritten for each masked child.
            build_mask_weights(e.graphics.mask_weight_table, c->mask_progress, c->mask_softness,
                               clamp_opacity(c->opacity));
            job.mask_layer = mask;
            job.mask_pixels = mask->pixels;
        }
        job.width = clip.width;
        job.src_x = clip.src_x;
        job.src_y = clip.src_y;
        job.dst_x = clip.dst_x;
        job.dst_y = clip.dst_y;
        job.dst_layer = g;
        job.src_layer = c;
        // Nothing is dispatched for a clip of zero width.
        if (clip.width > 0) dispatch_rows(e, job, clip.height);
    }
    return 0;
}

}  // namespace vantox
