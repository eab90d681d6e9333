#include <gtest/gtest.h>

#include <cstring>

#include "display/present.h"
#include "scaler_models.h"
#include "support/test_game.h"

namespace vantox {
namespace {

using test::TestLayer;
using test::WindowFixture;

class Present : public WindowFixture {
protected:
    // Window 0 showing a frame of random pixels, changed and ready to present.
    TestLayer& frame0(int32_t w, int32_t h) {
        open_window(0, w, h);
        rec(0).visible = 1;
        layer = std::make_unique<TestLayer>(e, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) layer->set(x, y, 0x9E3779B9u * uint32_t(y * w + x + 1));
        layer->body.changed = 1;
        rec(0).screen_layer = &layer->node;
        return *layer;
    }
    // The layer's full buffer as the scaler models take it.
    test::Pixels model_source() const {
        test::Pixels p(layer->body.width, layer->body.height);
        std::memcpy(p.data(), layer->body.pixels, p.bytes.size());
        return p;
    }
    // Expects the client rectangle at (ox, oy) to equal `want`, alpha forced opaque.
    void expect_client(int32_t window, int32_t ox, int32_t oy, const test::Pixels& want) {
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
        ASSERT_EQ(reallocate_scaled_frame(e), 0);
    }
    std::unique_ptr<TestLayer> layer;
};

TEST_F(Present, OneToOneAtTheLayerPosition) {
    TestLayer& l = frame0(40, 30);
    l.body.x = 3;
    l.body.y = 2;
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
    layer->body.changed = 0;
    present_window_tick(e, 0);
    EXPECT_EQ(ws.window(0).blit_count, 1);
}

TEST_F(Present, WindowedScaledFramesEqualTheScalerModels) {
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
        e.display.threaded_scaler = c.threaded;
        present_window_tick(e, 0);
        SCOPED_TRACE(testing::Message() << "level " << c.level << " threaded " << int(c.threaded));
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
    expect_client(0, 0, 0, test::model_bilinear(model_source(), 0, 0, 3100, 2300, 7000, 5000, true));
}

TEST_F(Present, MaximizedAlwaysBilinearAtTheCentredOrigin) {
    frame0(32, 24);
    ws.resize_client(0, 100, 60);
    e.display.maximized = 1;
    e.display.target_width = 100;
    e.display.target_height = 60;
    set_output(80, 60);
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
    e.display.fullscreen = 1;
    e.display.target_width = 100;
    e.display.target_height = 70;
    set_output(64, 48);
    e.display.output_mode = 0;
    present_window_tick(e, 0);
    EXPECT_EQ(e.display.frame_origin_x, 18);
    EXPECT_EQ(e.display.frame_origin_y, 11);
    EXPECT_EQ(ws.window(0).last_blit_src.width, 32);
    EXPECT_EQ(ws.window(0).last_blit_dst.width, 64);
    // Mode 1 with level 0: nearest.
    e.display.output_mode = 1;
    e.display.render_level = 0;
    layer->body.changed = 1;
    present_window_tick(e, 0);
    EXPECT_EQ(ws.window(0).last_blit_src.width, 64);
    expect_client(0, 18, 11, test::model_nearest(model_source(), 0, 0, 31, 23, 64, 48));
}

TEST_F(Present, HiddenWindowsArePaintedBlackOnce) {
    frame0(16, 16);
    present_window_tick(e, 0);
    int32_t blits = ws.window(0).blit_count;
    layer->body.visible = 0;
    present_window_tick(e, 0);
    EXPECT_EQ(rec(0).shown, 0);
    EXPECT_EQ(ws.window(0).blit_count, blits + 1);
    EXPECT_EQ(ws.window(0).client[0], 0xFF000000u);
    EXPECT_EQ(rec(0).bitmap_header.width, 1);
    present_window_tick(e, 0);
    EXPECT_EQ(ws.window(0).blit_count, blits + 1);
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
    e.core.closing_flag = 1;
    EXPECT_EQ(present_window_tick(e, 0), 1);
    EXPECT_EQ(ws.window(0).blit_count, 0);
}

TEST_F(Present, SubWindowsOneToOneLeavingWindowZerosOrigin) {
    frame0(16, 16);
    e.display.fullscreen = 1;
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
    struct Case {
        int32_t mode;
        uint8_t maximized;
        int32_t tw, th, want_w, want_h, fit;
    } cases[] = {
        {1, 0, 1920, 1080, 1440, 1080, 2}, {1, 0, 800, 800, 800, 600, 1},  {2, 0, 1920, 1080, 1920, 1440, 1},
        {3, 0, 1000, 500, 1000, 500, 3},   {0, 0, 1000, 500, 640, 480, 0},  {0, 1, 1000, 500, 666, 500, 2},
        {3, 0, 4000, 500, 960, 540, 3},  // larger than the monitor: half the monitor
    };
    for (const Case& c : cases) {
        e.display.output_mode = c.mode;
        e.display.maximized = c.maximized;
        EXPECT_EQ(compute_output_size(e, 640, 480, c.tw, c.th), 0);
        EXPECT_EQ(e.display.output_width, c.want_w) << c.mode << " " << c.tw << "x" << c.th;
        EXPECT_EQ(e.display.output_height, c.want_h) << c.mode << " " << c.tw << "x" << c.th;
        EXPECT_EQ(e.display.fit_kind, c.fit);
        EXPECT_EQ(e.display.scaled_frame.size(), size_t(c.want_w) * 4 * size_t(c.want_h + 1) + 4);
    }
}

TEST_F(Present, ImpossibleScaledFrameIsReportedAndStopsScaling) {
    open_window(0, 64, 48);
    e.display.output_width = 70000;
    e.display.output_height = 70000;
    EXPECT_EQ(reallocate_scaled_frame(e), -1);
    EXPECT_EQ(e.display.output_width, 0);
    ASSERT_FALSE(e.core.errors.reports.empty());
    EXPECT_EQ(e.core.errors.reports.back().code, 104030);
    EXPECT_EQ(e.core.closing_flag, 1);
}

}  // namespace
}  // namespace vantox
