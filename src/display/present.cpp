#include "display/present.h"

#include "graphics/row_workers.h"
#include "display/direct3d.h"

#include <algorithm>

#include "base/sjis.h"
#include "display/bitmap_header.h"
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

void set_header(BitmapHeader& header, int32_t width, int32_t height) {
    header.width = width;
    header.height = height;
}

PixelView view_of(const LayerState& l) { return {l.pixels, l.width, l.height, int64_t(l.width) * 4}; }

// An image with its spare row allocated and a sensible size.
bool has_full_buffer(const LayerState& l) { return l.pixels && l.width > 0 && l.height > 0; }

bool scaled_frame_fits(const DisplayState& d) {
    return uint64_t(d.scaled_frame.size()) >=
           uint64_t(d.output_width) * 4 * (uint64_t(d.output_height) + 1) + 4;
}

using PresentedWay = DisplayState::PresentedWay;
using Route = DisplayState::Route;

bool is_empty(const ScaleArea& a) { return a.x1 <= a.x0 || a.y1 <= a.y0; }

// The screen layer's changed pixels, as the compositor gathered them.
ScaleArea changed_area(const LayerState& l) {
    const InclusiveRect64& c = l.present_dirty;
    ScaleArea a{int32_t(std::max<int64_t>(c.left, 0)), int32_t(std::max<int64_t>(c.top, 0)),
                int32_t(std::clamp<int64_t>(c.right + 1, 0, l.width)), int32_t(std::clamp<int64_t>(c.bottom + 1, 0, l.height))};
    return is_empty(a) ? ScaleArea{} : a;
}

ScreenRect rect_of(const ScaleArea& a, int32_t dx, int32_t dy) { return {a.x0 + dx, a.y0 + dy, a.x1 - a.x0, a.y1 - a.y0}; }

// Scales the root into scaled_frame by the way's scaler and draws it one to one at the way's
// destination; only `area` (output pixels) when given.
void present_scaled(Engine& e, int window, BitmapHeader& header, const LayerState& root, const PresentedWay& way,
                    const ScaleArea* area) {
    DisplayState& d = e.display;
    EngineRowWorkers workers(e);
    ScalerContext ctx{d.scaler_tables, workers, area};
    set_header(header, d.output_width, -d.output_height);
    int32_t w = root.width, h = root.height;
    if (way.kind == Route::nearest) {
        scale_nearest(ctx, d.scaled_frame.data(), root.pixels, 0, 0, w - 1, h - 1, w, h, d.output_width,
                      d.output_height);
    } else {
        auto scale = way.kind == Route::bilinear_threaded ? scale_bilinear_threaded : scale_bilinear;
        scale(ctx, d.scaled_frame.data(), root.pixels, 0, 0, 100 * (w - 1), 100 * (h - 1), w, h,
              100 * d.output_width, 100 * d.output_height);
    }
    PixelView frame{d.scaled_frame.data(), d.output_width, d.output_height, int64_t(d.output_width) * 4};
    ScreenRect region[1];
    if (area) region[0] = rect_of(*area, way.dst_x, way.dst_y);
    window_system(e)->blit(window, frame, {0, 0, d.output_width, d.output_height},
                           {way.dst_x, way.dst_y, d.output_width, d.output_height},
                           area ? std::span<const ScreenRect>(region) : std::span<const ScreenRect>());
}

// Draws the root into the window the way given: whole when the window last showed it another
// way, else only what the compositor changed (nothing when it changed nothing).
void present_as(Engine& e, int window, BitmapHeader& header, const LayerState& root, const PresentedWay& way) {
    DisplayState& d = e.display;
    PresentedWay& last = d.presented[size_t(window & 3)];
    bool whole = !(last == way);
    last = way;
    ScaleArea changed = changed_area(root);
    if (!whole && is_empty(changed)) return;
    if (way.kind != Route::root_as_is) {
        // An output buffer of another size cannot be scaled into without writing past it.
        if (!scaled_frame_fits(d)) {
            last.valid = false;
            return;
        }
        if (whole) return present_scaled(e, window, header, root, way, nullptr);
        // A changed source pixel reaches the output pixels whose filter reads it.
        bool bilinear = way.kind != Route::nearest;
        ScaleSpan xs = scaled_span(changed.x0, changed.x1 - 1, root.width, d.output_width, bilinear);
        ScaleSpan ys = scaled_span(changed.y0, changed.y1 - 1, root.height, d.output_height, bilinear);
        ScaleArea area{xs.first, ys.first, xs.end, ys.end};
        if (!is_empty(area)) present_scaled(e, window, header, root, way, &area);
        return;
    }
    ScreenRect src{way.src_x, way.src_y, way.src_width, way.src_height};
    ScreenRect dst{way.dst_x, way.dst_y, way.dst_width, way.dst_height};
    if (whole) return window_system(e)->blit(window, view_of(root), src, dst);
    ScreenRect region[1];
    if (src.width == dst.width && src.height == dst.height) {
        region[0] = rect_of(changed, dst.x - src.x, dst.y - src.y);
    } else {
        ColumnSpan xs = stretched_span(changed.x0 - src.x, changed.x1 - 1 - src.x, src.width, dst.width);
        ColumnSpan ys = stretched_span(changed.y0 - src.y, changed.y1 - 1 - src.y, src.height, dst.height);
        region[0] = {int32_t(dst.x + xs.first), int32_t(dst.y + ys.first), int32_t(xs.end - xs.first),
                     int32_t(ys.end - ys.first)};
    }
    if (region[0].width > 0 && region[0].height > 0) window_system(e)->blit(window, view_of(root), src, dst, region);
}

}  // namespace

bool window0_base_size(const Engine& e, int32_t& width, int32_t& height) {
    Window0Size w0;
    const bool known = window0_record_size(e, w0);
    width = w0.width;
    height = w0.height;
    return known;
}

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
    report_error_fmt(e, kErrNoMemoryForFile, 1, {""});
    d.scaled_frame.clear();
    d.output_width = 0;
    d.output_height = 0;
    return -1;
}

void present_frame(Engine& e, int window, BitmapHeader& header, LayerState& root) {
    DisplayState& d = e.display;
    WindowSystem* ws = window_system(e);
    if (e.core.closing_flag || d.output_width <= 0 || d.output_height <= 0 || !ws) return;
    bool full = d.present_target.fill != FrameFill::window;
    if (window == 0 && d.direct3d_on) {
        // The GPU path takes the frame from here; it places it at this origin.
        d.frame_origin_x = full ? (d.target_width - d.output_width) / 2 : 0;
        d.frame_origin_y = full ? (d.target_height - d.output_height) / 2 : 0;
        set_header(header, root.width, -root.height);
        present_frame_direct3d(e, has_full_buffer(root) ? root.pixels : nullptr, &root.present_dirty);
        // A device that could not be made again has handed drawing back to the CPU: this frame
        // is drawn there too rather than lost until the next change.
        forget_presented_frame(e, 0);
        if (d.direct3d_on) return;
    }
    if (!has_full_buffer(root)) return;
    int32_t root_x = int32_t(layer_x(root)), root_y = int32_t(layer_y(root));
    set_header(header, root.width, -root.height);
    PresentedWay way{true, Route::root_as_is, 0, 0, root.width, root.height, root_x, root_y, root.width, root.height};
    if (window != 0) {
        // Sub-windows are drawn one to one. Window 0's frame origin is left alone: it
        // describes window 0 and the mouse mapping reads it between ticks.
        return present_as(e, window, header, root, way);
    }
    auto scaled_way = [&](bool bilinear) {
        way.kind = !bilinear ? Route::nearest : e.graphics.threaded_scaler ? Route::bilinear_threaded : Route::bilinear;
        way.src_x = way.src_y = 0;
        way.dst_x = d.frame_origin_x, way.dst_y = d.frame_origin_y;
        way.dst_width = d.output_width, way.dst_height = d.output_height;
    };
    if (!full) {
        d.frame_origin_x = 0;
        d.frame_origin_y = 0;
        if (root.width != d.output_width || root.height != d.output_height) scaled_way(d.render_level == 1);
        return present_as(e, window, header, root, way);
    }
    d.frame_origin_x = (d.target_width - d.output_width) / 2;
    d.frame_origin_y = (d.target_height - d.output_height) / 2;
    bool bilinear = (d.output_mode != 0 && d.render_level == 1) || d.present_target.fill == FrameFill::maximized;
    bool nearest = !bilinear && d.output_mode != 0 && d.render_level == 0;
    if (bilinear || nearest) {
        scaled_way(bilinear);
    } else {
        // No CPU scaling: the window system stretches the frame.
        way.dst_x = d.frame_origin_x, way.dst_y = d.frame_origin_y;
        way.dst_width = d.output_width, way.dst_height = d.output_height;
    }
    present_as(e, window, header, root, way);
}

void forget_presented_frame(Engine& e, int window) { e.display.presented[size_t(window & 3)].valid = false; }

void present_black(Engine& e, int window, BitmapHeader& header, int32_t base_width, int32_t base_height) {
    forget_presented_frame(e, window);
    if (WindowSystem* ws = window_system(e)) {
        // One zeroed source pixel stretched over the base area.
        const uint8_t black[4] = {0, 0, 0, 0};
        set_header(header, 1, 1);
        ws->blit(window, PixelView{black, 1, 1, 4}, {0, 0, 1, 1}, {0, 0, black_paint_width(base_width), base_height});
    }
}

}  // namespace vantox

namespace vantox {

int32_t compute_output_size(Engine& e, int32_t game_w, int32_t game_h, int32_t target_w, int32_t target_h) {
    DisplayState& s = e.display;
    int32_t old_w = s.output_width, old_h = s.output_height;
    // A zero game size cannot divide.
    int64_t game_w_divisor = game_w == 0 ? 1 : game_w, game_h_divisor = game_h == 0 ? 1 : game_h;
    double height_at_target_w = double(game_h) * double(target_w) / double(game_w_divisor);
    int64_t w = game_w, h = game_h;
    if (s.output_mode == 1 || s.present_target.fill == FrameFill::maximized) {
        if (target_h > height_at_target_w) {
            s.fit_kind = FitKind::target_width, w = target_w, h = int64_t(game_h) * target_w / game_w_divisor;
        } else {
            s.fit_kind = FitKind::target_height, w = int64_t(game_w) * target_h / game_h_divisor, h = target_h;
        }
    } else if (s.output_mode == 2) {
        if (target_h <= height_at_target_w) {
            s.fit_kind = FitKind::target_width, w = target_w, h = int64_t(game_h) * target_w / game_w_divisor;
        } else {
            s.fit_kind = FitKind::target_height, w = int64_t(game_w) * target_h / game_h_divisor, h = target_h;
        }
    } else if (s.output_mode == 3) {
        s.fit_kind = FitKind::stretched, w = target_w, h = target_h;
    } else {
        s.fit_kind = FitKind::game_size;
    }
    // An unknown monitor (size 0) gives no limit rather than an output of 0.
    const PresentTarget& t = s.present_target;
    if (s.output_mode != 2 && t.monitor_width > 0 && t.monitor_height > 0 &&
        (w > t.monitor_width || h > t.monitor_height)) {
        w = t.monitor_width / 2;
        h = t.monitor_height / 2;
    }
    s.output_width = int32_t(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
    s.output_height = int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
    if (s.output_width != old_w || s.output_height != old_h) return reallocate_scaled_frame(e);
    return 0;
}

}  // namespace vantox
