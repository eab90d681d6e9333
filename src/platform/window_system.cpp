/*
 * Builds the system command that a window's show-state change stands for, and copies pixels from a
 * source view onto a 32-bit canvas with nearest-neighbour scaling. stretched_span gives the canvas
 * columns that sample a range of source columns under the same floor mapping.
 */
#include "platform/window_system.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantox {

WindowEvent player_state_command(int32_t window, WindowShowState from, WindowShowState to) {
    WindowEvent ev;
    ev.kind = WindowEventKind::sys_command;
    ev.window = window;
    ev.from = from;
    // Order matters: minimized to maximized gives sc_restore, because leaving minimized is checked
    // before maximized.
    if (to == WindowShowState::minimized) ev.code = sc_minimize;
    else if (from == WindowShowState::minimized) ev.code = sc_restore;
    else if (to == WindowShowState::maximized) ev.code = sc_maximize;
    else ev.code = sc_restore;
    return ev;
}

void stretch_blit(uint32_t* dst, int32_t dst_width, int32_t dst_height, const PixelView& src,
                  const ScreenRect& src_rect, const ScreenRect& dst_rect, const ScreenRect* clip) {
    if (!dst || !src.pixels || dst_rect.width <= 0 || dst_rect.height <= 0 || src_rect.width <= 0 ||
        src_rect.height <= 0)
        return;
    // Clipped to the canvas in 64 bits, so x plus width cannot overflow.
    int64_t x_begin = std::max<int64_t>(dst_rect.x, 0), x_end = std::min<int64_t>(int64_t(dst_rect.x) + dst_rect.width, dst_width);
    int64_t y_begin = std::max<int64_t>(dst_rect.y, 0), y_end = std::min<int64_t>(int64_t(dst_rect.y) + dst_rect.height, dst_height);
    if (clip) {
        x_begin = std::max<int64_t>(x_begin, clip->x);
        x_end = std::min<int64_t>(x_end, int64_t(clip->x) + clip->width);
        y_begin = std::max<int64_t>(y_begin, clip->y);
        y_end = std::min<int64_t>(y_end, int64_t(clip->y) + clip->height);
    }
    if (x_begin >= x_end || y_begin >= y_end) return;
    // Every frame of every window passes here: the columns are worked out once per call, and an
    // unscaled row is one run of the source, copied with its alpha set.
    const bool same_width = src_rect.width == dst_rect.width;
    // Equal bounds make the run empty until the unscaled case sets them.
    int64_t run_begin = x_end, run_end = x_end;  // the canvas columns whose source lies in src
    std::vector<int32_t> columns;
    if (same_width) {
        int64_t shift = int64_t(src_rect.x) - dst_rect.x;
        // Canvas column x reads source column x + shift; for example, shift 10 and a 100-wide
        // source give columns -10 to 89, clamped to the clipped range.
        run_begin = std::clamp<int64_t>(-shift, x_begin, x_end);
        run_end = std::clamp<int64_t>(int64_t(src.width) - shift, run_begin, x_end);
    } else {
        columns.resize(size_t(x_end - x_begin));
        for (int64_t x = x_begin; x < x_end; ++x) {
            // x is never left of dst_rect.x, so the division floors; a 2-wide source on a 4-wide
            // rect at 0 gives columns 0, 0, 1, 1, and -1 marks a column outside the source.
            int64_t sx = src_rect.x + (x - dst_rect.x) * src_rect.width / dst_rect.width;
            columns[size_t(x - x_begin)] = sx < 0 || sx >= src.width ? -1 : int32_t(sx);
        }
    }
    for (int64_t y = y_begin; y < y_end; ++y) {
        int64_t sy = src_rect.y + (y - dst_rect.y) * src_rect.height / dst_rect.height;
        // Rows and columns outside the source leave the canvas as it was.
        if (sy < 0 || sy >= src.height) continue;
        const uint8_t* row = src.pixels + sy * src.stride;
        uint32_t* out = dst + y * dst_width;
        if (same_width) {
            const uint8_t* in = row + (run_begin + src_rect.x - dst_rect.x) * 4;
            for (int64_t x = run_begin; x < run_end; ++x, in += 4) {
                uint32_t v;
                std::memcpy(&v, in, 4);
                // Read with memcpy, so the source needs no alignment, and the top byte is forced
                // opaque.
                out[x] = v | 0xFF000000u;
            }
            continue;
        }
        for (int64_t x = x_begin; x < x_end; ++x) {
            int32_t sx = columns[size_t(x - x_begin)];
            if (sx < 0) continue;
            uint32_t v;
            std::memcpy(&v, row + int64_t(sx) * 4, 4);
            out[x] = v | 0xFF000000u;
        }
    }
}

ColumnSpan stretched_span(int64_t lo, int64_t hi, int64_t src_width, int64_t dst_width) {
    if (src_width <= 0 || dst_width <= 0 || hi < lo) return {};
    // Column i takes i * src_width / dst_width: the first i reaching lo, the first past hi.
    auto first_at = [&](int64_t s) { return std::clamp<int64_t>((s * dst_width + src_width - 1) / src_width, 0, dst_width); };
    // For example, with src 2, dst 4 and lo = hi = 1, ceil(1*4/2) = 2 and ceil(2*4/2) = 4, giving
    // columns 2 and 3.
    return {first_at(std::max<int64_t>(lo, 0)), first_at(std::max<int64_t>(hi + 1, 0))};
}

}  // namespace vantox
