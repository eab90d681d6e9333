// ctest label: threads
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "display/present.h"
#include "scaler_models.h"
#include "support/test_game.h"
#include "windows/screen_layer.h"
#include "windows/window_proc.h"

namespace vantox {
namespace present_test {
namespace {

using test::TestLayer;
using test::WindowFixture;

// frame0 puts a filled TestLayer on window 0, and the other helpers read it back for the scaler
// models or compare the headless client with an expected image.
class Present : public WindowFixture {
protected:
    // Window 0 showing a frame of random pixels, changed and ready to present.
    TestLayer& frame0(int32_t w, int32_t h) {
        open_window(0, w, h);
        rec(0).visible = 1;
        // Each call replaces the fixture's layer and destroys the previous one, so screen_layer is
        // pointed at the new node before any present.
        layer = std::make_unique<TestLayer>(e, w, h);
        // The 1-based index is multiplied by an odd constant, so distinct indices below 2^32 give
        // distinct values and pixel (0, 0) is non-zero; a wrong sample therefore shows up.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) layer->set(x, y, 0x9E3779B9u * uint32_t(y * w + x + 1));
        layer->body.changed = 1;
        rec(0).screen_layer = &layer->node;
        return *layer;
    }
    // The layer's full buffer as the scaler models take it.
    test::Pixels model_source() const {
        test::Pixels p(layer->body.width, layer->body.height);
        // Copies all width*4*(height+1)+4 bytes, including the spare row and pixel, because the
        // bilinear model reads the right and lower neighbours straight from memory.
        std::memcpy(p.data(), layer->body.pixels, p.bytes.size());
        return p;
    }
    // Expects the client rectangle at (ox, oy) to equal `want`, alpha forced opaque.
    void expect_client(int32_t window, int32_t ox, int32_t oy, const test::Pixels& want) {
        // The client is row-major with a stride of client_width, and ASSERT_EQ stops at the first
        // pixel that differs.
        const HeadlessWindow& w = ws.window(window);
        for (int32_t y = 0; y < want.height; ++y)
            for (int32_t x = 0; x < want.width; ++x)
                ASSERT_EQ(w.client[size_t(y + oy) * size_t(w.client_width) + size_t(x + ox)],
                          want.at(x, y) | 0xFF000000u)
                    << x << "," << y;
    }
    void set_output(int32_t w, int32_t h) {
        e.display.output_width = w;
        e.display.output_height = h;
        // reallocate_scaled_frame returns 0 on success and -1 when the frame can't be made.
        ASSERT_EQ(reallocate_scaled_frame(e), 0);
    }
    std::unique_ptr<TestLayer> layer;
};

TEST_F(Present, OneToOneAtTheLayerPosition) {
    TestLayer& l = frame0(40, 30);
    l.body.x = 3;
    l.body.y = 2;
    // The 50 x 40 client leaves room around the 40 x 30 frame, so a wrong origin shows up.
    ws.resize_client(0, 50, 40);
    EXPECT_EQ(present_window_tick(e, 0), 0);
    EXPECT_EQ(rec(0).shown, 1);
    EXPECT_EQ(ws.window(0).last_blit_dst.x, 3);
    EXPECT_EQ(ws.window(0).last_blit_dst.y, 2);
    expect_client(0, 3, 2, model_source());
    EXPECT_EQ(rec(0).bitmap_header.height, -30);
}

TEST_F(Present, UnchangedFramesAreNotDrawnAgain) {
    frame0(8, 8);
    present_window_tick(e, 0);
    // The frame is unchanged, so the second tick must not blit and blit_count stays at 1.
    layer->body.changed = 0;
    present_window_tick(e, 0);
    EXPECT_EQ(ws.window(0).blit_count, 1);
}

TEST_F(Present, WindowedScaledFramesEqualTheScalerModels) {
    // Level 0 is compared with the nearest model and level 1 with the bilinear one, with the
    // rounding chosen by threaded_scaler.
    struct Case {
        int32_t level;
        uint8_t threaded;
    } cases[] = {{0, 0}, {1, 0}, {1, 1}};
    for (const Case& c : cases) {
        frame0(32, 24);
        layer->body.x = 5;  // ignored when scaled
        ws.resize_client(0, 80, 60);
        set_output(80, 60);
        e.display.render_level = c.level;
        e.graphics.threaded_scaler = c.threaded;
        present_window_tick(e, 0);
        SCOPED_TRACE(testing::Message() << "level " << c.level << " threaded " << int(c.threaded));
        // Bilinear units are 1/100 pixel, so the last column 31 is 3100 and the width of 80 is
        // 8000. For column 79 the divisor is 7900 and px = 256*79*3100/7900 = 7936 = 31*256, which
        // is column 31 with weight 0. The nearest step is 32*65536/80 = 26214, and column 79 reads
        // 79*26214 >> 16 = 31.
        test::Pixels want = c.level == 1 ? test::model_bilinear(model_source(), 0, 0, 3100, 2300, 8000, 6000, c.threaded)
                                         : test::model_nearest(model_source(), 0, 0, 31, 23, 80, 60);
        expect_client(0, 0, 0, want);
        EXPECT_EQ(ws.window(0).last_blit_dst.x, 0);
        EXPECT_EQ(rec(0).bitmap_header.width, 80);
    }
}

TEST_F(Present, RenderWorkersGiveTheSameFrame) {
    frame0(32, 24);
    ws.resize_client(0, 70, 50);
    set_output(70, 50);
    ASSERT_EQ(start_render_workers(e, 2), 0);
    present_window_tick(e, 0);
    stop_render_workers(e);
    e.core.closing_flag = 0;
    // The output of the two workers equals the threaded-rounding model, even though
    // threaded_scaler is not set here.
    expect_client(0, 0, 0, test::model_bilinear(model_source(), 0, 0, 3100, 2300, 7000, 5000, true));
}

TEST_F(Present, MaximizedAlwaysBilinearAtTheCentredOrigin) {
    frame0(32, 24);
    ws.resize_client(0, 100, 60);
    e.display.present_target.fill = FrameFill::maximized;
    e.display.target_width = 100;
    e.display.target_height = 60;
    set_output(80, 60);
    // Maximized centres the 80 x 60 output in the 100 x 60 target at ((100-80)/2, 0) = (10, 0),
    // and it stays bilinear even with level 0 and mode 0.
    e.display.render_level = 0;
    e.display.output_mode = 0;
    present_window_tick(e, 0);
    EXPECT_EQ(e.display.frame_origin_x, 10);
    EXPECT_EQ(e.display.frame_origin_y, 0);
    expect_client(0, 10, 0, test::model_bilinear(model_source(), 0, 0, 3100, 2300, 8000, 6000, true));
}

TEST_F(Present, FullScreenChoosesByOutputModeAndLevel) {
    // Mode 0: no CPU scaling; the window system stretches the frame at the origin.
    frame0(32, 24);
    ws.resize_client(0, 100, 70);
    e.display.present_target.fill = FrameFill::fullscreen;
    e.display.target_width = 100;
    e.display.target_height = 70;
    set_output(64, 48);
    e.display.output_mode = 0;
    present_window_tick(e, 0);
    // The output is centred in the 100 x 70 target: (100-64)/2 = 18 and (70-48)/2 = 11.
    EXPECT_EQ(e.display.frame_origin_x, 18);
    EXPECT_EQ(e.display.frame_origin_y, 11);
    // A 32-wide source goes onto a 64-wide destination, so the stretch is done by the blit.
    EXPECT_EQ(ws.window(0).last_blit_src.width, 32);
    EXPECT_EQ(ws.window(0).last_blit_dst.width, 64);
    // Mode 1 with level 0: nearest.
    e.display.output_mode = 1;
    e.display.render_level = 0;
    layer->body.changed = 1;
    present_window_tick(e, 0);
    // The CPU has already scaled to 64 x 48, so the blit copies 64 columns without stretching.
    EXPECT_EQ(ws.window(0).last_blit_src.width, 64);
    expect_client(0, 18, 11, test::model_nearest(model_source(), 0, 0, 31, 23, 64, 48));
}

TEST_F(Present, HiddenWindowsArePaintedBlackOnce) {
    frame0(16, 16);
    present_window_tick(e, 0);
    int32_t blits = ws.window(0).blit_count;
    // A hidden window gets one black blit of a one-pixel-wide bitmap and has shown cleared; the
    // next hidden tick adds no blit.
    layer->body.visible = 0;
    present_window_tick(e, 0);
    EXPECT_EQ(rec(0).shown, 0);
    EXPECT_EQ(ws.window(0).blit_count, blits + 1);
    EXPECT_EQ(ws.window(0).client[0], 0xFF000000u);
    EXPECT_EQ(rec(0).bitmap_header.width, 1);
    present_window_tick(e, 0);
    EXPECT_EQ(ws.window(0).blit_count, blits + 1);
    // 640 and 641 both give 644, and the black blit's destination width is black_paint_width of
    // the 16-pixel width.
    EXPECT_EQ(black_paint_width(641), 644);
    EXPECT_EQ(black_paint_width(640), 644);
    EXPECT_EQ(ws.window(0).last_blit_dst.width, black_paint_width(16));
}

TEST_F(Present, ClosingOrNoOutputDrawsNothing) {
    frame0(16, 16);
    e.display.output_width = 0;
    EXPECT_EQ(present_window_tick(e, 0), 0);
    EXPECT_EQ(rec(0).shown, 1);  // set even though nothing was drawn
    EXPECT_EQ(ws.window(0).blit_count, 0);
    e.display.output_width = 16;
    // With closing_flag set, the tick returns 1 and blits nothing.
    e.core.closing_flag = 1;
    EXPECT_EQ(present_window_tick(e, 0), 1);
    EXPECT_EQ(ws.window(0).blit_count, 0);
}

TEST_F(Present, SubWindowsOneToOneLeavingWindowZerosOrigin) {
    frame0(16, 16);
    e.display.present_target.fill = FrameFill::fullscreen;
    // The fill and origin belong to window 0; presenting window 2 draws its layer one to one and
    // must leave them unchanged.
    e.display.frame_origin_x = 30;
    open_window(2, 20, 20);
    TestLayer sub(e, 10, 10);
    sub.body.x = 4;
    sub.body.changed = 1;
    sub.set(0, 0, 0x00ABCDEF);
    rec(2).screen_layer = &sub.node;
    present_window_tick(e, 2);
    EXPECT_EQ(ws.window(2).client[4], 0xFFABCDEFu);  // (4, 0)
    EXPECT_EQ(e.display.frame_origin_x, 30);
}

TEST_F(Present, OutputSizeByMode) {
    open_window(0, 640, 480);
    // The game is 640 x 480. Mode 1 fits at 4:3: a 1920x1080 target gives 1080*640/480 = 1440
    // wide, and 800x800 gives 800*480/640 = 600 high. Mode 2 fills the width, giving 1920 x 1440.
    // Mode 0 keeps the game size, or when maximized fits the height: 500*640/480 truncates to 666.
    struct Case {
        int32_t mode;
        uint8_t maximized;
        int32_t tw, th, want_w, want_h;
        FitKind fit;
    } cases[] = {
        {1, 0, 1920, 1080, 1440, 1080, FitKind::target_height},
        {1, 0, 800, 800, 800, 600, FitKind::target_width},
        {2, 0, 1920, 1080, 1920, 1440, FitKind::target_width},
        {3, 0, 1000, 500, 1000, 500, FitKind::stretched},
        {0, 0, 1000, 500, 640, 480, FitKind::game_size},
        {0, 1, 1000, 500, 666, 500, FitKind::target_height},
        {3, 0, 4000, 500, 960, 540, FitKind::stretched},  // larger than the monitor: half the monitor
    };
    for (const Case& c : cases) {
        e.display.output_mode = c.mode;
        e.display.present_target.fill = c.maximized ? FrameFill::maximized : FrameFill::window;
        EXPECT_EQ(compute_output_size(e, 640, 480, c.tw, c.th), 0);
        EXPECT_EQ(e.display.output_width, c.want_w) << c.mode << " " << c.tw << "x" << c.th;
        EXPECT_EQ(e.display.output_height, c.want_h) << c.mode << " " << c.tw << "x" << c.th;
        EXPECT_EQ(e.display.fit_kind, c.fit);
        // The scaled frame is reallocated in the engine's layout, which is 1440*4*1081+4 bytes in
        // the first case.
        EXPECT_EQ(e.display.scaled_frame.size(), size_t(c.want_w) * 4 * size_t(c.want_h + 1) + 4);
    }
}

TEST_F(Present, ImpossibleScaledFrameIsReportedAndStopsScaling) {
    open_window(0, 64, 48);
    // This asks for 70000*4*70001+4 bytes, about 19.6 GB, which reallocate_scaled_frame can't
    // provide.
    e.display.output_width = 70000;
    e.display.output_height = 70000;
    EXPECT_EQ(reallocate_scaled_frame(e), -1);
    EXPECT_EQ(e.display.output_width, 0);
    ASSERT_FALSE(e.core.errors.reports.empty());
    EXPECT_EQ(e.core.errors.reports.back().code, 104030);
    EXPECT_EQ(e.core.closing_flag, 1);
}

// The ways window 0 shows its frame, each presented whole, then changed in part: only the
// changed part (and the scaler's reach around it) is presented, with the pixels a whole present
// gives, and nothing when nothing changed.
struct Way {
    const char* name;
    int32_t client_w, client_h, out_w, out_h;
    uint8_t fullscreen;
    // In full screen, output mode 0 leaves the stretch to the blit and mode 1 scales on the CPU;
    // render level 0 is nearest and 1 is bilinear.
    int32_t output_mode, render_level;
    uint8_t threaded;
};
// The ways are one to one, bilinear in both roundings, nearest, and full screen in modes 0 and 1.
const Way kWays[] = {
    {"one to one", 64, 48, 64, 48, 0, 0, 1, 1},
    {"windowed bilinear", 160, 120, 160, 120, 0, 0, 1, 0},
    {"windowed threaded", 160, 120, 160, 120, 0, 0, 1, 1},
    {"windowed nearest", 96, 72, 96, 72, 0, 0, 0, 1},
    {"full-screen stretched", 200, 150, 128, 96, 1, 0, 1, 1},
    {"full-screen bilinear", 200, 150, 150, 112, 1, 1, 1, 1},
};

class PresentChanges : public Present {
protected:
    void show(const Way& w) {
        frame0(64, 48);
        ws.resize_client(0, w.client_w, w.client_h);
        e.display.present_target.fill = w.fullscreen ? FrameFill::fullscreen : FrameFill::window;
        e.display.target_width = w.client_w;
        e.display.target_height = w.client_h;
        e.display.output_mode = w.output_mode;
        e.display.render_level = w.render_level;
        e.graphics.threaded_scaler = w.threaded;
        set_output(w.out_w, w.out_h);
        layer->body.present_dirty = kEmptyDirtyRect;  // a whole first present regardless
    }
    // A changed frame: the rectangle's pixels are new, and the compositor reports it.
    void change(const InclusiveRect64& r) {
        // The rectangle is inclusive on all sides, so {20, 12, 29, 19} is 10 x 8 pixels;
        // present_dirty reports it the way the compositor does.
        for (int64_t y = r.top; y <= r.bottom; ++y)
            for (int64_t x = r.left; x <= r.right; ++x) layer->set(int32_t(x), int32_t(y), 0x00123456u ^ uint32_t(x * 977 + y));
        layer->body.changed = 1;
        layer->body.present_dirty = r;
    }
    int64_t presented() { return ws.window(0).presented_pixels; }
};

TEST_F(PresentChanges, OnlyTheChangedPartIsPresentedWithTheWholePresentsPixels) {
    for (const Way& w : kWays) {
        SCOPED_TRACE(w.name);
        show(w);
        present_window_tick(e, 0);
        int64_t whole = presented();
        EXPECT_EQ(whole, int64_t(w.out_w) * w.out_h);
        // Nothing changed: nothing presented.
        layer->body.changed = 1;
        present_window_tick(e, 0);
        EXPECT_EQ(presented(), whole);
        // A 10 x 8 "sprite" moved: about its area on the output, scaled.
        change({20, 12, 29, 19});
        present_window_tick(e, 0);
        double scale = double(w.out_w) * w.out_h / (64.0 * 48.0);
        int64_t part = presented() - whole;
        // For 'windowed bilinear' the scale is 160*120/3072 = 6.25. That gives at least
        // 80*6.25*0.9 = 450 pixels, and at most a 12 x 10 reach with 40% slack plus border, 1050 +
        // 4*280/64 = 1067.
        EXPECT_GE(part, int64_t(80 * scale * 0.9));
        EXPECT_LE(part, int64_t(12 * 10 * scale * 1.4) + 4 * (w.out_w + w.out_h) / 64);
        // Its pixels equal a whole present of the same frame.
        std::vector<uint32_t> shown = ws.window(0).client;
        // Once invalidated, the next tick presents the whole output; equal client pixels show that
        // the partial present had already written what the whole one gives.
        e.display.presented[0].valid = false;
        layer->body.changed = 1;
        present_window_tick(e, 0);
        EXPECT_EQ(presented() - whole - part, int64_t(w.out_w) * w.out_h);
        EXPECT_TRUE(shown == ws.window(0).client);
        // Changes at the edges reach the frame's border pixels.
        std::vector<InclusiveRect64> edges = {{0, 0, 0, 0}, {63, 47, 63, 47}, {0, 40, 63, 47}};
        for (const InclusiveRect64& r : edges) {
            change(r);
            present_window_tick(e, 0);
        }
        shown = ws.window(0).client;
        e.display.presented[0].valid = false;
        layer->body.changed = 1;
        present_window_tick(e, 0);
        EXPECT_TRUE(shown == ws.window(0).client);
    }
}

TEST_F(PresentChanges, NewWaysBlackPaintsAndExposuresPresentTheWhole) {
    const Way& w = kWays[1];
    show(w);
    present_window_tick(e, 0);
    int64_t area = int64_t(w.out_w) * w.out_h;
    // Each step ticks with an empty dirty rectangle, so a new way of showing must present the
    // whole output and an unchanged one nothing; the 140 x 110 resize gives 15400 pixels.
    struct Step {
        const char* name;
        std::function<void()> make;
        int64_t want;
    } steps[] = {
        {"the window system asks for a repaint", [&] { repaint_window(e, rec(0)); }, area},
        {"the same way again", [&] {}, 0},
        {"resized output", [&] { set_output(w.out_w - 20, w.out_h - 10); }, (w.out_w - 20) * int64_t(w.out_h - 10)},
        {"another scaler", [&] { e.display.render_level = 0; }, (w.out_w - 20) * int64_t(w.out_h - 10)},
        {"back to one to one", [&] { set_output(64, 48); }, 64 * 48},
        {"moved on the client", [&] { layer->body.x = 3; }, 64 * 48},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        int64_t before = presented();
        st.make();  // a repaint presents at once
        layer->body.changed = 1;
        layer->body.present_dirty = kEmptyDirtyRect;
        present_window_tick(e, 0);
        EXPECT_EQ(presented() - before, st.want);
    }
    // Hidden, then shown again: black, then the whole frame though only a pixel changed.
    layer->body.visible = 0;
    present_window_tick(e, 0);
    layer->body.visible = 1;
    change({5, 5, 5, 5});
    int64_t before = presented();
    present_window_tick(e, 0);
    EXPECT_EQ(presented() - before, 64 * 48);
}

}  // namespace
}  // namespace present_test
}  // namespace vantox
