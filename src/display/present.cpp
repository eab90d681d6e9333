#include "display/present.h"

#include "graphics/row_workers.h"
#include "display/direct3d.h"

#include <algorithm>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "graphics/layer.h"
#include "graphics/render_workers.h"
#include "platform/platform.h"
#include "platform/window_system.h"

namespace vantox {

namespace {

WindowSystem* window_system(Engine& e) { return e.platform.windows; }

void set_header(WindowRecord& r, int32_t width, int32_t height) {
    r.bitmap_header.width = width;
    r.bitmap_header.height = height;
}

PixelView view_of(const LayerState& l) { return {l.pixels, l.width, l.height, int64_t(l.width) * 4}; }

// An image with its spare row allocated and a sensible size.
bool has_full_buffer(const LayerState& l) { return l.pixels && l.width > 0 && l.height > 0; }

bool scaled_frame_fits(const DisplayState& d) {
    return uint64_t(d.scaled_frame.size()) >=
           uint64_t(d.output_width) * 4 * (uint64_t(d.output_height) + 1) + 4;
}

// Scales the root into scaled_frame with the bilinear (hundredths) or nearest arguments and
// draws it one to one at the origin.
void present_scaled(Engine& e, WindowRecord& r, const LayerState& root, bool bilinear) {
    DisplayState& d = e.display;
    // An output buffer of another size cannot be scaled into without writing past it.
    if (!has_full_buffer(root) || !scaled_frame_fits(d)) return;
    EngineRowWorkers workers(e);
    ScalerContext ctx{d.scaler_tables, workers};
    set_header(r, d.output_width, -d.output_height);
    int32_t w = root.width, h = root.height;
    if (bilinear) {
        auto scale = d.threaded_scaler ? scale_bilinear_threaded : scale_bilinear;
        scale(ctx, d.scaled_frame.data(), root.pixels, 0, 0, 100 * (w - 1), 100 * (h - 1), w, h,
              100 * d.output_width, 100 * d.output_height);
    } else {
        scale_nearest(ctx, d.scaled_frame.data(), root.pixels, 0, 0, w - 1, h - 1, w, h, d.output_width,
                      d.output_height);
    }
    PixelView frame{d.scaled_frame.data(), d.output_width, d.output_height, int64_t(d.output_width) * 4};
    window_system(e)->blit(r.number, frame, {0, 0, d.output_width, d.output_height},
                           {d.frame_origin_x, d.frame_origin_y, d.output_width, d.output_height});
}

}  // namespace

int32_t black_paint_width(int32_t base_width) { return base_width - base_width % 4 + 4; }

int32_t reallocate_scaled_frame(Engine& e) {
    DisplayState& d = e.display;
    if (d.output_width <= 0 || d.output_height <= 0) return 0;
    uint64_t bytes = uint64_t(d.output_width) * 4 * (uint64_t(d.output_height) + 1) + 4;
    // Far beyond any screen: refuse rather than try to allocate it.
    constexpr uint64_t max_bytes = uint64_t(1) << 32;
    if (bytes <= max_bytes && d.scaled_frame.allocate(size_t(bytes))) return 0;
    // Engine texts are Shift-JIS.
    write_log(e, "", utf8_to_sjis("メモリ確保エラーです。[%s](%d, %d)"), {"", d.output_width, d.output_height});
    report_error_fmt(e, 104030, 1, {""});
    d.scaled_frame.clear();
    d.output_width = 0;
    d.output_height = 0;
    return -1;
}

void present_frame(Engine& e, WindowRecord& r, LayerState& root) {
    DisplayState& d = e.display;
    WindowSystem* ws = window_system(e);
    if (e.core.closing_flag || d.output_width <= 0 || d.output_height <= 0 || !ws) return;
    bool full = d.fullscreen || d.maximized;
    if (r.number == 0 && d.direct3d_on) {
        // The GPU path takes the frame from here; it places it at this origin.
        d.frame_origin_x = full ? (d.target_width - d.output_width) / 2 : 0;
        d.frame_origin_y = full ? (d.target_height - d.output_height) / 2 : 0;
        set_header(r, root.width, -root.height);
        present_frame_direct3d(e, has_full_buffer(root) ? root.pixels : nullptr);
        // A device that could not be made again has handed drawing back to the CPU: this frame
        // is drawn there too rather than lost until the next change.
        if (d.direct3d_on) return;
    }
    if (!has_full_buffer(root)) return;
    int32_t root_x = int32_t(layer_x(root)), root_y = int32_t(layer_y(root));
    set_header(r, root.width, -root.height);
    if (r.number != 0) {
        // Sub-windows are drawn one to one. Window 0's frame origin is left alone: it
        // describes window 0 and the mouse mapping reads it between ticks.
        ws->blit(r.number, view_of(root), {0, 0, root.width, root.height}, {root_x, root_y, root.width, root.height});
        return;
    }
    if (!full) {
        d.frame_origin_x = 0;
        d.frame_origin_y = 0;
        if (root.width == d.output_width && root.height == d.output_height) {
            ws->blit(0, view_of(root), {0, 0, root.width, root.height}, {root_x, root_y, root.width, root.height});
            return;
        }
        present_scaled(e, r, root, d.render_level == 1);
        return;
    }
    d.frame_origin_x = (d.target_width - d.output_width) / 2;
    d.frame_origin_y = (d.target_height - d.output_height) / 2;
    bool bilinear = (d.output_mode != 0 && d.render_level == 1) || (d.maximized && !d.fullscreen);
    bool nearest = !bilinear && d.output_mode != 0 && d.render_level == 0;
    if (bilinear || nearest) {
        present_scaled(e, r, root, bilinear);
        return;
    }
    // No CPU scaling: the window system stretches the frame.
    ws->blit(0, view_of(root), {0, 0, root.width, root.height},
             {d.frame_origin_x, d.frame_origin_y, d.output_width, d.output_height});
}

int present_window_tick(Engine& e, int window) {
    if (window < 0 || window > 3 || !e.windows.window_records[size_t(window)]) return e.core.closing_flag != 0;
    WindowRecord& r = *e.windows.window_records[size_t(window)];
    LayerState* layer = layer_body(r.screen_layer);
    bool blank = !r.visible || !layer || !layer->visible;
    if (blank) {
        if (r.shown) {
            r.shown = 0;
            if (WindowSystem* ws = window_system(e)) {
                // One zeroed source pixel stretched over the base area.
                const uint8_t black[4] = {0, 0, 0, 0};
                set_header(r, 1, 1);
                ws->blit(r.number, PixelView{black, 1, 1, 4}, {0, 0, 1, 1},
                         {0, 0, black_paint_width(r.base_width), r.base_height});
            }
        }
    } else if (layer->changed) {
        r.shown = 1;
        present_frame(e, r, *layer);
    }
    return e.core.closing_flag != 0;
}

}  // namespace vantox

namespace vantox {

int32_t compute_output_size(Engine& e, int32_t a, int32_t b, int32_t c, int32_t d) {
    DisplayState& s = e.display;
    int32_t old_w = s.output_width, old_h = s.output_height;
    int64_t ga = a == 0 ? 1 : a, gb = b == 0 ? 1 : b;  // a zero game size cannot divide
    double ratio = double(b) * double(c) / double(ga);
    int64_t w = a, h = b;
    if (s.output_mode == 1 || (s.maximized && !s.fullscreen)) {
        if (d > ratio) {
            s.fit_kind = 1, w = c, h = int64_t(b) * c / ga;
        } else {
            s.fit_kind = 2, w = int64_t(a) * d / gb, h = d;
        }
    } else if (s.output_mode == 2) {
        if (d <= ratio) {
            s.fit_kind = 1, w = c, h = int64_t(b) * c / ga;
        } else {
            s.fit_kind = 2, w = int64_t(a) * d / gb, h = d;
        }
    } else if (s.output_mode == 3) {
        s.fit_kind = 3, w = c, h = d;
    } else {
        s.fit_kind = 0;
    }
    // An unknown monitor (size 0) gives no limit rather than an output of 0.
    if (s.output_mode != 2 && s.monitor_width > 0 && s.monitor_height > 0 &&
        (w > s.monitor_width || h > s.monitor_height)) {
        w = s.monitor_width / 2;
        h = s.monitor_height / 2;
    }
    s.output_width = int32_t(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
    s.output_height = int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
    if (s.output_width != old_w || s.output_height != old_h) return reallocate_scaled_frame(e);
    return 0;
}

}  // namespace vantox
