#include "display/present.h"

#include <new>

#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "display/screen_layer.h"
#include "platform/platform.h"
#include "platform/window_system.h"

namespace vantox {

namespace {

WindowSystem* window_system(Engine& e) { return e.platform.windows; }

void set_header(WindowRecord& r, int32_t width, int32_t height) {
    r.bitmap_header.width = width;
    r.bitmap_header.height = height;
}

PixelView view_of(const ScreenLayer& l) { return {l.pixels.data(), l.width, l.height, int64_t(l.width) * 4}; }

bool scaled_frame_fits(const DisplayState& d) {
    return uint64_t(d.scaled_frame.size()) >=
           uint64_t(d.output_width) * 4 * (uint64_t(d.output_height) + 1) + 4;
}

// Scales the root into scaled_frame with the bilinear (hundredths) or nearest arguments and
// draws it one to one at the origin.
void present_scaled(Engine& e, WindowRecord& r, const ScreenLayer& root, bool bilinear) {
    DisplayState& d = e.display;
    // A frame without its spare row, or an output buffer of another size, cannot be scaled
    // without reading or writing past them.
    if (!root.has_full_buffer() || !scaled_frame_fits(d)) return;
    ScalerContext ctx{d.scaler_tables, d.workers ? *d.workers : d.inline_workers};
    set_header(r, d.output_width, -d.output_height);
    int32_t w = root.width, h = root.height;
    if (bilinear) {
        auto scale = d.threaded_scaler ? scale_bilinear_threaded : scale_bilinear;
        scale(ctx, d.scaled_frame.data(), root.pixels.data(), 0, 0, 100 * (w - 1), 100 * (h - 1), w, h,
              100 * d.output_width, 100 * d.output_height);
    } else {
        scale_nearest(ctx, d.scaled_frame.data(), root.pixels.data(), 0, 0, w - 1, h - 1, w, h, d.output_width,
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
    bool ok = bytes <= max_bytes;
    if (ok) {
        try {
            d.scaled_frame.assign(size_t(bytes), 0);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (ok) return 0;
    write_log(e, "", "メモリ確保エラーです。[%s](%d, %d)", {"", d.output_width, d.output_height});
    report_error(e, 104030, 1);
    d.scaled_frame.clear();
    d.output_width = 0;
    d.output_height = 0;
    return -1;
}

void present_frame(Engine& e, WindowRecord& r, ScreenLayer& root) {
    DisplayState& d = e.display;
    WindowSystem* ws = window_system(e);
    if (e.core.closing_flag || d.output_width <= 0 || d.output_height <= 0 || !ws) return;
    bool full = d.fullscreen || d.maximized;
    if (r.number == 0 && d.direct3d_on) {
        // The GPU path takes the frame from here; it places it at this origin.
        d.frame_origin_x = full ? (d.target_width - d.output_width) / 2 : 0;
        d.frame_origin_y = full ? (d.target_height - d.output_height) / 2 : 0;
        return;
    }
    set_header(r, root.width, -root.height);
    if (r.number != 0) {
        // Sub-windows are drawn one to one. Window 0's frame origin is left alone: it
        // describes window 0 and the mouse mapping reads it between ticks.
        ws->blit(r.number, view_of(root), {0, 0, root.width, root.height}, {root.x, root.y, root.width, root.height});
        return;
    }
    if (!full) {
        d.frame_origin_x = 0;
        d.frame_origin_y = 0;
        if (root.width == d.output_width && root.height == d.output_height) {
            ws->blit(0, view_of(root), {0, 0, root.width, root.height}, {root.x, root.y, root.width, root.height});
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

bool present_window_tick(Engine& e, int32_t window) {
    if (window < 0 || window > 3 || !e.windows.window_records[size_t(window)]) return e.core.closing_flag != 0;
    WindowRecord& r = *e.windows.window_records[size_t(window)];
    ScreenLayer* layer = r.screen_layer;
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
