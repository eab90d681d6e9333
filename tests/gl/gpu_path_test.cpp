#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "app/tick_steps.h"
#include "base/sjis.h"
#include "core/settings.h"
#include "display/direct3d.h"
#include "display/layer_textures.h"
#include "display/present.h"
#include "effects/layer_blend.h"
#include "graphics/compositor.h"
#include "movies/movie.h"
#include "platform/qt/gpu_device_gl.h"
#include "support/test_game.h"
#include "windows/screen_layer.h"

namespace vantox {
namespace gpu_path_test {
namespace {

using test::TestLayer;

// B, G, R, A of a pixel as 0..255 channels.
int channel(uint32_t p, int c) { return int((p >> (8 * c)) & 255); }

uint32_t random_pixel(std::mt19937& rng) { return uint32_t(rng()); }

// Window 0 with a frame of random pixels on the GPU path, the device made through Qt's GL.
class GpuPath : public test::WindowFixture {
protected:
    void start(int32_t gw, int32_t gh, int32_t level, GlHostOptions options = {}) {
        host = std::make_unique<QtGpuHost>(&ws, nullptr, options);
        game.platform().platform.gpu = host.get();
        open_window(0, gw, gh);
        rec(0).visible = 1;
        frame = std::make_unique<TestLayer>(e, gw, gh);
        std::mt19937 rng(uint32_t(gw * 131 + gh));
        for (int32_t y = 0; y < gh; ++y)
            for (int32_t x = 0; x < gw; ++x) frame->set(x, y, random_pixel(rng));
        frame->body.changed = 1;
        rec(0).screen_layer = &frame->node;
        e.core.project.frame_texture_width = frame_texture_size(uint32_t(gw));
        e.core.project.frame_texture_height = frame_texture_size(uint32_t(gh));
        e.core.settings.direct3d_on = 1;
        e.core.settings.render_level = uint8_t(level);
    }
    // The start-up step; false (the test skips) when this machine has no GL 3.3.
    bool init() {
        init_direct3d_output(e);
        return e.display.direct3d_on != 0;
    }
    void set_output(int32_t w, int32_t h) {
        e.display.output_width = e.display.target_width = w;
        e.display.output_height = e.display.target_height = h;
        ws.resize_client(0, w, h);
    }
    uint32_t frame_at(int32_t x, int32_t y) const {
        const uint8_t* p = frame->body.pixels + (size_t(y) * size_t(frame->body.width) + size_t(x)) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // The frame texture's texel, zero outside the frame, clamped at the texture's edges.
    uint32_t texel(int64_t x, int64_t y) const {
        const Direct3DState& g = e.display.direct3d;
        x = std::clamp<int64_t>(x, 0, g.frame_texture_width - 1);
        y = std::clamp<int64_t>(y, 0, g.frame_texture_height - 1);
        return x < frame->body.width && y < frame->body.height ? frame_at(int32_t(x), int32_t(y)) : 0;
    }
    double sample(double u, double v, int c) const {
        const Direct3DState& g = e.display.direct3d;
        return channel(texel(int64_t(std::floor(u * g.frame_texture_width)), int64_t(std::floor(v * g.frame_texture_height))), c) /
               255.0;
    }
    // The filter of the render level at back-buffer pixel (px, py), in double precision, with
    // the pixel centres on whole coordinates as the device has them.
    uint32_t reference(int32_t px, int32_t py) const {
        const Direct3DState& g = e.display.direct3d;
        FrameQuad q = place_frame_quad(const_cast<Engine&>(e));
        double W = g.frame_texture_width, H = g.frame_texture_height;
        // Pixel centres on the top and left edges are drawn, on the bottom and right ones not.
        if (px < q.x0 || px >= q.x0 + q.width || py < q.y0 || py >= q.y0 + q.height) return 0xFF000000u;
        double u = -0.00001 + (px - q.x0) / q.width * 1.0, v = -0.00001 + (py - q.y0) / q.height * 1.0;
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            double value = 0;
            if (e.display.render_level == 2) {
                double fx = u * W - std::floor(u * W), fy = v * H - std::floor(v * H);
                double wx = std::clamp((fx - 0.5) * 1.25 + 0.5, 0.0, 1.0), wy = std::clamp((fy - 0.5) * 1.25 + 0.5, 0.0, 1.0);
                double top = sample(u, v, c) * (1 - wx) + sample(u + 1 / W, v, c) * wx;
                double bottom = sample(u, v + 1 / H, c) * (1 - wx) + sample(u + 1 / W, v + 1 / H, c) * wx;
                value = top * (1 - wy) + bottom * wy;
            } else {
                auto weights = [](double t, double* w) {
                    w[0] = -t * t * t + 2 * t * t - t, w[1] = t * t * t - 2 * t * t + 1;
                    w[2] = -t * t * t + t * t + t, w[3] = t * t * t - t * t;
                };
                double tx = (u - 1 / W) * W - std::floor((u - 1 / W) * W), ty = (v - 1 / H) * H - std::floor((v - 1 / H) * H);
                double wx[4], wy[4];
                weights(tx, wx), weights(ty, wy);
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) value += wy[j] * wx[i] * sample(u + (i - 1) / W, v + (j - 1) / H, c);
            }
            out |= uint32_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)) << (8 * c);
        }
        return out;
    }
    // Largest difference per channel (colour only: the window shows opaque colour) between
    // the client area at (ox, oy) and the reference over w x h pixels.
    int worst_difference(int32_t ox, int32_t oy, int32_t w, int32_t h) {
        const HeadlessWindow& win = ws.window(0);
        int worst = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t got = win.client[size_t(y + oy) * size_t(win.client_width) + size_t(x + ox)];
                uint32_t want = reference(x + ox, y + oy);
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(channel(got, c) - channel(want, c)));
            }
        return worst;
    }
    // Presents the frame, all of it changed.
    void present() {
        frame->body.present_dirty = {0, 0, int64_t(frame->body.width) - 1, int64_t(frame->body.height) - 1};
        present_changed(frame->body.present_dirty);
    }
    void present_changed(const InclusiveRect64& changed) {
        frame->body.changed = 1;
        frame->body.present_dirty = changed;
        present_window_tick(e, 0);
    }
    // The client pixels at one to one, opaque.
    std::vector<uint32_t> shown(int32_t w, int32_t h) const {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) out.push_back(ws.window(0).client[size_t(y) * size_t(w) + size_t(x)]);
        return out;
    }
    std::vector<uint32_t> frame_pixels(int32_t w, int32_t h) const {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) out.push_back(frame_at(x, y) | 0xFF000000u);
        return out;
    }

    std::unique_ptr<QtGpuHost> host;
    std::unique_ptr<TestLayer> frame;
};

#define REQUIRE_GL()                                                         \
    do {                                                                     \
        if (!init()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine"; \
    } while (0)

TEST_F(GpuPath, SharpenedOneToOneIsTheFrameExactly) {
    start(40, 30, 2);
    REQUIRE_GL();
    present();
    EXPECT_EQ(worst_difference(0, 0, 40, 30), 0);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(ws.window(0).client[size_t(y) * 40 + size_t(x)], frame_at(x, y) | 0xFF000000u);
    // Read straight into the window, without a copy to blit.
    EXPECT_EQ(ws.window(0).client_writes, 1);
}

// While a movie plays over window 0 the game's frame is not drawn; stopped, the movie lets it
// through again.
TEST_F(GpuPath, AStoppedMovieLetsTheFrameThrough) {
    start(40, 30, 2);
    REQUIRE_GL();
    e.core.settings.movie_backend_directshow = 1;
    e.movies.movie.playing = 1;
    e.display.movie_holds_window = 1;
    present();
    EXPECT_EQ(ws.window(0).client_writes, 0);
    stop_movie(e);
    present();
    EXPECT_EQ(shown(40, 30), frame_pixels(40, 30));
}

// Over the last frame only the changed part goes to the texture: a frame that differs elsewhere
// too shows its changed part alone. A device made again takes the whole frame.
TEST_F(GpuPath, OnlyTheChangedPartIsSentUntilTheDeviceIsMadeAgain) {
    start(40, 30, 2);
    REQUIRE_GL();
    present();
    std::vector<uint32_t> before = frame_pixels(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) frame->set(x, y, ~frame_at(x, y));
    present_changed({5, 6, 14, 9});
    std::vector<uint32_t> want = before, after = frame_pixels(40, 30);
    for (int32_t y = 6; y <= 9; ++y)
        for (int32_t x = 5; x <= 14; ++x) want[size_t(y) * 40 + size_t(x)] = after[size_t(y) * 40 + size_t(x)];
    EXPECT_EQ(shown(40, 30), want);
    e.display.device_reset_request = 1;
    present_changed({0, 0, 0, 0});
    EXPECT_EQ(shown(40, 30), after);
}

// A window smaller than the output (its size not yet followed) shows the part of the frame it
// covers, with rows of no whole number of words, and keeps nothing of an earlier frame.
TEST_F(GpuPath, WindowSmallerThanTheOutputShowsItsPart) {
    start(40, 30, 2);
    REQUIRE_GL();
    set_output(80, 60);
    present();
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) frame->set(x, y, ~frame_at(x, y));
    ws.resize_client(0, 51, 37);
    present();
    EXPECT_EQ(ws.window(0).client_writes, 2);
    EXPECT_LE(worst_difference(0, 0, 51, 37), 1);
}

// Each filter scaled up, down and by uneven factors stays within 1 of its reference.
struct FilterCase {
    int32_t level, gw, gh, ow, oh;
};
class GpuFilter : public GpuPath, public testing::WithParamInterface<FilterCase> {};

TEST_P(GpuFilter, MatchesItsReference) {
    const FilterCase& c = GetParam();
    start(c.gw, c.gh, c.level);
    REQUIRE_GL();
    set_output(c.ow, c.oh);
    present();
    EXPECT_LE(worst_difference(0, 0, c.ow, c.oh), 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, GpuFilter,
                         testing::Values(FilterCase{2, 64, 48, 96, 72}, FilterCase{3, 64, 48, 96, 72},
                                         FilterCase{2, 40, 30, 100, 77}, FilterCase{3, 40, 30, 100, 77},
                                         FilterCase{2, 80, 60, 50, 41}, FilterCase{3, 80, 60, 50, 41},
                                         FilterCase{3, 40, 30, 40, 30}, FilterCase{2, 300, 20, 450, 30},
                                         FilterCase{2, 1280, 720, 1920, 1080}, FilterCase{2, 40, 30, 100, 30},
                                         FilterCase{2, 40, 30, 80, 60}));

// Start-up falls back to the CPU path with the box of what failed: a context that cannot be
// made, or a filter effect that does not compile (its compiler's words go to the log).
struct FallbackCase {
    const char* name;
    GlHostOptions options;
    int32_t level;
    const char* box;
    const char* log;
};
class GpuFallback : public GpuPath, public testing::WithParamInterface<FallbackCase> {};

TEST_P(GpuFallback, StartUpFallsBackToTheCpuWithItsMessage) {
    const FallbackCase& c = GetParam();
    start(40, 30, c.level, c.options);
    init_direct3d_output(e);
    EXPECT_EQ(e.display.direct3d_on, 0);
    EXPECT_EQ(e.display.render_level, 1);
    EXPECT_FALSE(e.display.direct3d.device);
    ASSERT_FALSE(game.dialogs().message_boxes.empty());
    std::string box = sjis_to_utf8(game.dialogs().message_boxes.back().text);
    if (c.options.break_effects && box == "[DX]オブジェクトを生成できませんでした。")
        GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    EXPECT_EQ(game.dialogs().message_boxes.size(), 1u);
    EXPECT_EQ(box, c.box);
    EXPECT_NE(sjis_to_utf8(game.read_log()).find(c.log), std::string::npos);
    // The CPU path presents the frame.
    present();
    EXPECT_EQ(ws.window(0).client[0], frame_at(0, 0) | 0xFF000000u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GpuFallback,
    testing::Values(FallbackCase{"no_context", GlHostOptions{9, 9, false}, 2, "[DX]オブジェクトを生成できませんでした。",
                                 "[DX]オブジェクトを生成できませんでした。"},
                    FallbackCase{"sharpened_effect", GlHostOptions{3, 3, true}, 2, "[エラー] Shader Init Error.",
                                 "broken on purpose"},
                    FallbackCase{"bicubic_effect", GlHostOptions{3, 3, true}, 3, "[エラー] Shader Init Error.",
                                 "broken on purpose"}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

// A resize and a full-screen switch ask for a reset: the device takes the new back buffer and
// the frame is drawn right in the same call.
TEST_F(GpuPath, ResizeAndFullScreenResetTheDevice) {
    start(40, 30, 2);
    REQUIRE_GL();
    present();
    set_output(80, 60);
    e.display.device_reset_request = 1;
    present();
    EXPECT_EQ(e.display.device_reset_request.load(), 0);
    EXPECT_LE(worst_difference(0, 0, 80, 60), 1);

    DisplayState& d = e.display;
    e.windows.mode.fullscreen = 1;
    d.output_mode = 1;
    ws.resize_client(0, 160, 100);
    d.target_width = 160, d.target_height = 100;
    compute_output_size(e, 40, 30, 160, 100);
    d.device_reset_request = 1;
    present();
    EXPECT_EQ(d.direct3d_on, 1);
    EXPECT_EQ(d.direct3d.device->back_buffer_width(), 160);
    EXPECT_EQ(d.direct3d.device->back_buffer_height(), 100);
    FrameQuad q = place_frame_quad(e);
    int32_t top = int32_t(q.y0), height = d.output_height;
    EXPECT_LE(worst_difference(0, top + 1, 160, height - 2), 1);
    // The bars stay black.
    EXPECT_EQ(ws.window(0).client[0], 0xFF000000u);
}

// Full-screen at the game size on a back buffer whose width is no multiple of 4: the quad starts
// half-way into a pixel, the texture beyond the frame shows black, the bars stay black. Bars
// above and below leave the quad starting and ending within blocks of rows.
TEST_F(GpuPath, FullScreenOfAnOddWidthKeepsFrameAndBars) {
    start(40, 30, 2);
    REQUIRE_GL();
    present();
    DisplayState& d = e.display;
    e.windows.mode.fullscreen = 1;
    d.fit_kind = FitKind::game_size;
    for (auto [w, h] : {std::pair{157, 99}, std::pair{101, 157}}) {
        ws.resize_client(0, w, h);
        d.target_width = d.output_width = w, d.target_height = d.output_height = h;
        d.device_reset_request = 1;
        present();
        ASSERT_EQ(d.direct3d.device->back_buffer_width(), w);
        EXPECT_LE(worst_difference(0, 0, w, h), 1) << w << "x" << h;
        EXPECT_EQ(ws.window(0).client[0], 0xFF000000u);
        EXPECT_EQ(ws.window(0).client[size_t(h - 1) * size_t(w) + size_t(w - 1)], 0xFF000000u);
    }
}

// What a present leaves stays under a draw that follows it without a clear, reads back at any
// width, and the frame texture reads back as the frame.
TEST_F(GpuPath, DrawsAfterAPresentKeepItsPixels) {
    start(40, 30, 2);
    REQUIRE_GL();
    set_output(60, 45);
    present();
    // The second frame differs from the first everywhere.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) frame->set(x, y, ~frame_at(x, y));
    present();
    GpuDevice& dev = *e.display.direct3d.device;
    std::vector<uint32_t> shown(size_t(37) * 5);
    ASSERT_TRUE(dev.read_back(reinterpret_cast<uint8_t*>(shown.data()), 37, 5, 37 * 4));
    const HeadlessWindow& win = ws.window(0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 37; ++x)
            ASSERT_EQ(shown[size_t(y) * 37 + size_t(x)], win.client[size_t(y) * 60 + size_t(x)]) << x << "," << y;

    // A plain quad of the vertex colour over pixels 8 to 11 of rows 4 to 7.
    PresentVertex v[4];
    const float xs[4] = {8, 12, 8, 12}, ys[4] = {8, 8, 4, 4};
    for (int i = 0; i < 4; ++i) {
        v[i].x = xs[i], v[i].y = ys[i], v[i].colour = 0xFF204060u;
    }
    dev.set_effect(GpuEffect::none);
    dev.set_alpha_blend(false);
    dev.set_texture(0, 0);
    dev.set_stage(0, GpuStage{GpuTexOp::select_arg1, GpuTexArg::diffuse, GpuTexArg::current, GpuTexOp::select_arg1,
                              GpuTexArg::diffuse, GpuTexArg::current});
    dev.set_stage(1, GpuStage{});
    ASSERT_TRUE(dev.draw_strip(v));
    std::vector<uint32_t> after(size_t(60) * 45);
    ASSERT_TRUE(dev.read_back(reinterpret_cast<uint8_t*>(after.data()), 60, 45, 60 * 4));
    for (int32_t y = 0; y < 45; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            bool in = x >= 8 && x < 12 && y >= 4 && y < 8;
            ASSERT_EQ(after[size_t(y) * 60 + size_t(x)], in ? 0xFF204060u : win.client[size_t(y) * 60 + size_t(x)])
                << x << "," << y;
        }

    std::vector<uint32_t> texels;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(dev.read_texture(e.display.direct3d.frame_texture, 0, texels, w, h));
    ASSERT_EQ(w, e.display.direct3d.frame_texture_width);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(texels[size_t(y) * size_t(w) + size_t(x)], frame_at(x, y)) << x << "," << y;
}

// Output sizes that enlarge, shrink and enlarge again the frame, which changes between them.
TEST_F(GpuPath, EachFrameIsRightAcrossOutputSizes) {
    start(40, 30, 2);
    REQUIRE_GL();
    const int32_t sizes[][2] = {{80, 60}, {30, 22}, {70, 51}};
    for (auto [w, h] : sizes) {
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) frame->set(x, y, ~frame_at(x, y));
        set_output(w, h);
        present();
        EXPECT_LE(worst_difference(0, 0, w, h), 1) << w << "x" << h;
    }
}

TEST_F(GpuPath, ResetThatFailsFallsBackWithItsMessage) {
    start(40, 30, 2);
    REQUIRE_GL();
    present();
    // No device gives a back buffer this large.
    e.windows.mode.fullscreen = 1;
    e.display.target_width = 1 << 20, e.display.target_height = 30;
    e.display.device_reset_request = 1;
    present();
    EXPECT_EQ(e.display.direct3d_on, 0);
    EXPECT_EQ(e.display.render_level, 1);
    ASSERT_FALSE(game.dialogs().message_boxes.empty());
    EXPECT_EQ(sjis_to_utf8(game.dialogs().message_boxes.back().text), "GPU描画が出来ませんでした。CPU描画に移行します。");
}

// Blend modes: a random opaque background drawn as normal, a layer of sprite-like alpha drawn
// over it in each mode, read back and compared with the mode's formula.
class GpuBlend : public GpuPath {
protected:
    static constexpr int32_t kW = 20, kH = 12;  // one 32 x 16 tile: the padding is drawn too

    // Texel of the layer's tile: the image, the transparent fill beyond it.
    uint32_t tile_texel(const TestLayer& l, int32_t x, int32_t y) const {
        if (x >= kW || y >= kH) return kTransparentFill;
        const uint8_t* p = l.body.pixels + (size_t(y) * kW + size_t(x)) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    // Per channel in 0..1: the formula of each mode, with b the empty second stage (white for
    // multiply, black for screen); the alpha channel blends by the same factors.
    static double blend(int mode, double s, double a, double q, double d, bool alpha) {
        double af = mode == 3 ? a : a * q;  // the fragment's alpha
        if (alpha) {
            switch (mode) {
                case 1: return std::min(1.0, af * af + d);
                case 2: return d * (1 - af);
                case 3: return d * af;
                case 5: return af * (1 - d) + d;
                case 6: return std::max(af, d);
                case 7: return std::min(af, d);
                case 9: return af * (1 - d) + d * (1 - af);
                default: return af * af + d * (1 - af);
            }
        }
        switch (mode) {
            case 1: return std::min(1.0, d + s * a * q);
            case 2: return d * (1 - s * q);
            case 3: return d * (s * q * a + 1.0 * (1 - a));
            case 5: return d + (s * q * a * q + 0.0 * (1 - a * q)) * (1 - d);
            case 6: return std::max(s * q, d);
            case 7: return std::min(s * q * a * q + (1 - a * q), d);
            case 9: return s * q * (1 - d) + d * (1 - s * q);
            default: return d + (s - d) * a * q;
        }
    }
};

TEST_F(GpuBlend, EveryModeMatchesItsFormula) {
    start(64, 32, 2);
    REQUIRE_GL();
    std::mt19937 rng(7);
    TestLayer background(e, 64, 32), sprite(e, kW, kH);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x) background.set(x, y, random_pixel(rng) | 0xFF000000u);
    const uint32_t alphas[] = {0, 255, 255, 128, 1, 254, 37};
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            uint32_t a = alphas[rng() % 7];
            sprite.set(x, y, (random_pixel(rng) & 0xFFFFFFu) | a << 24);
        }
    background.body.draw_param_3 = background.body.draw_param_4 = 10000;
    sprite.body.draw_param_3 = sprite.body.draw_param_4 = 10000;
    sprite.body.draw_param_1 = 300, sprite.body.draw_param_2 = 500;  // at (3, 5)
    ASSERT_EQ(upload_layer_textures(e, background.body, background.body, 0), 0);
    ASSERT_EQ(upload_layer_textures(e, sprite.body, sprite.body, 0), 0);
    EXPECT_EQ(sprite.body.tile_widths[0], 32u);
    EXPECT_EQ(sprite.body.tile_heights[0], 16u);
    std::vector<uint32_t> got(64 * 32);
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 9, 12}) {
        for (int opacity : {256, 255, 160, 40}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " opacity " << opacity);
            sprite.body.opacity = int16_t(opacity);
            e.display.direct3d.device->clear(0xFF000000u);
            ASSERT_EQ(draw_layer_d3d(e, &background.body, 0), 0);
            ASSERT_EQ(draw_layer_d3d(e, &sprite.body, mode), 0);
            capture_frame(e, reinterpret_cast<uint8_t*>(got.data()), 64, 32);
            double q = std::min(opacity, 255) / 255.0;
            int worst = 0;
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 64; ++x) {
                    uint32_t d = background.body.pixels ? reinterpret_cast<const uint32_t*>(background.body.pixels)[y * 64 + x] : 0;
                    bool inside = x >= 3 && x < 3 + 32 && y >= 5 && y < 5 + 16;
                    uint32_t s = inside ? tile_texel(sprite, x - 3, y - 5) : 0;
                    for (int c = 0; c < 4; ++c) {
                        int want = channel(d, c);
                        if (inside) {
                            double a = channel(s, 3) / 255.0;
                            double v = blend(mode, channel(s, c) / 255.0, a, q, channel(d, c) / 255.0, c == 3);
                            want = int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
                        }
                        worst = std::max(worst, std::abs(channel(got[size_t(y) * 64 + size_t(x)], c) - want));
                    }
                }
            EXPECT_LE(worst, 1);
        }
    }
}

// The capture of a layer drawn alone replaces its pixels with window 0's size.
TEST_F(GpuBlend, LayerCaptureReadsTheDrawnLayer) {
    start(64, 32, 2);
    REQUIRE_GL();
    TestLayer layer(e, 16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) layer.set(x, y, 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16));
    layer.body.draw_param_3 = layer.body.draw_param_4 = 20000;  // double size
    ASSERT_EQ(upload_layer_textures(e, layer.body, layer.body, 0), 0);
    ASSERT_EQ(render_layer_to_pixels(e, &layer.node), 0);
    ASSERT_EQ(layer.body.width, 64);
    ASSERT_EQ(layer.body.height, 32);
    auto px = [&](int32_t x, int32_t y) { return reinterpret_cast<const uint32_t*>(layer.body.pixels)[y * 64 + x]; };
    auto texel = [](uint32_t x, uint32_t y) { return 0xFF000000u | x * 16 << 16 | y * 16; };
    // From -0.5 on, pixel (x, y) shows texel (x / 2, y / 2); beyond the 32 pixels, the black clear.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(px(x, y), x < 32 ? texel(uint32_t(x / 2), uint32_t(y / 2)) : 0xFF000000u) << x << "," << y;
    // At half size the tile covers pixels 0 to 7.
    TestLayer half(e, 16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) half.set(x, y, 0xFFFFFFFFu);
    half.body.draw_param_3 = half.body.draw_param_4 = 5000;
    ASSERT_EQ(upload_layer_textures(e, half.body, half.body, 0), 0);
    ASSERT_EQ(render_layer_to_pixels(e, &half.node), 0);
    auto hp = [&](int32_t x, int32_t y) { return reinterpret_cast<const uint32_t*>(half.body.pixels)[y * 64 + x]; };
    EXPECT_EQ(hp(7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(hp(8, 7), 0xFF000000u);
    EXPECT_EQ(hp(7, 8), 0xFF000000u);
}

// Refilling with a dirty rectangle uploads only what it covers.
TEST_F(GpuBlend, KeptTilesRefillOnlyTheDirtyRectangle) {
    start(64, 32, 2);
    REQUIRE_GL();
    TestLayer layer(e, 16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) layer.set(x, y, 0xFF102030u);
    layer.body.draw_param_3 = layer.body.draw_param_4 = 10000;
    layer.body.opacity = 255;
    ASSERT_EQ(upload_layer_textures(e, layer.body, layer.body, 0), 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) layer.set(x, y, 0xFFA0B0C0u);
    InclusiveRect64 dirty{2, 3, 4, 5};
    ASSERT_EQ(upload_layer_textures(e, layer.body, layer.body, 1, &dirty), 0);
    std::vector<uint32_t> got(64 * 32);
    e.display.direct3d.device->clear(0xFF000000u);
    draw_layer_d3d(e, &layer.body, 0);
    capture_frame(e, reinterpret_cast<uint8_t*>(got.data()), 64, 32);
    EXPECT_EQ(got[3 * 64 + 2], 0xFFA0B0C0u);
    EXPECT_EQ(got[5 * 64 + 4], 0xFFA0B0C0u);
    EXPECT_EQ(got[5 * 64 + 5], 0xFF102030u);
    EXPECT_EQ(got[2 * 64 + 2], 0xFF102030u);
}

// Every tile has four levels, level k the tile reduced by 2^k: level 1 through the 2 x 2 kernel
// of the pixel kernel table, levels 2 and 3 the truncated mean of their blocks of level 0
// (padding included). A refill of a dirty rectangle leaves every level as a whole upload of the
// new image would.
TEST_F(GpuBlend, TilesCarryTheirReducedLevels) {
    start(64, 32, 2);
    REQUIRE_GL();
    constexpr int32_t kLw = 40, kLh = 24;  // one 64 x 32 tile
    TestLayer layer(e, kLw, kLh);
    std::mt19937 rng(11);
    auto paint = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) layer.set(x, y, random_pixel(rng));
    };
    // The tile as the upload pads it.
    auto padded = [&] {
        std::vector<uint32_t> tile(64 * 32, kTransparentFill);
        for (int32_t y = 0; y < kLh; ++y)
            for (int32_t x = 0; x < kLw; ++x)
                tile[size_t(y) * 64 + size_t(x)] = reinterpret_cast<const uint32_t*>(layer.body.pixels)[y * kLw + x];
        return tile;
    };
    auto check_levels = [&] {
        std::vector<uint32_t> tile = padded(), got;
        int32_t w = 0, h = 0;
        GpuTexture t = GpuTexture(reinterpret_cast<uintptr_t>(layer.body.textures[0]));
        ASSERT_TRUE(e.display.direct3d.device->read_texture(t, 0, got, w, h));
        EXPECT_EQ(got, tile);
        std::vector<uint32_t> half(32 * 16);
        for (int32_t y = 0; y < 16; ++y)
            e.graphics.pixel_kernel_table.reduce_2x2(reinterpret_cast<uint8_t*>(half.data() + y * 32),
                                                     reinterpret_cast<const uint8_t*>(tile.data() + 2 * y * 64), 64, 32);
        ASSERT_TRUE(e.display.direct3d.device->read_texture(t, 1, got, w, h));
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 16);
        EXPECT_EQ(got, half);
        for (int32_t k : {2, 3}) {
            SCOPED_TRACE(testing::Message() << "level " << k);
            int32_t f = 1 << k, lw = 64 / f, lh = 32 / f;
            ASSERT_TRUE(e.display.direct3d.device->read_texture(t, k, got, w, h));
            ASSERT_EQ(w, lw);
            ASSERT_EQ(h, lh);
            for (int32_t y = 0; y < lh; ++y)
                for (int32_t x = 0; x < lw; ++x) {
                    uint32_t want = 0;
                    for (int c = 0; c < 4; ++c) {
                        int sum = 0;
                        for (int32_t j = 0; j < f; ++j)
                            for (int32_t i = 0; i < f; ++i) sum += channel(tile[size_t(y * f + j) * 64 + size_t(x * f + i)], c);
                        want |= uint32_t(sum / (f * f)) << (8 * c);
                    }
                    ASSERT_EQ(got[size_t(y) * size_t(lw) + size_t(x)], want) << x << "," << y;
                }
        }
        EXPECT_FALSE(e.display.direct3d.device->read_texture(t, 4, got, w, h));
    };
    paint(0, 0, kLw - 1, kLh - 1);
    ASSERT_EQ(upload_layer_textures(e, layer.body, layer.body, 0), 0);
    {
        SCOPED_TRACE("whole upload");
        check_levels();
    }
    // Dirty rectangles inside a block of level 3, across blocks, and at the image's edge.
    for (InclusiveRect64 dirty : {InclusiveRect64{9, 9, 10, 10}, InclusiveRect64{13, 5, 21, 17},
                                  InclusiveRect64{30, 20, 39, 23}}) {
        SCOPED_TRACE(testing::Message() << "dirty " << dirty.left << "," << dirty.top);
        paint(int32_t(dirty.left), int32_t(dirty.top), int32_t(dirty.right), int32_t(dirty.bottom));
        ASSERT_EQ(upload_layer_textures(e, layer.body, layer.body, 1, &dirty), 0);
        check_levels();
    }
}

// The sprite paste fills B's tiles from A, made at B's size when B has none yet; drawing B
// through the device then shows A's pixels. An A too small for B's tiles is refused.
TEST_F(GpuBlend, SpritePasteFillsTheTargetsTiles) {
    start(64, 32, 2);
    REQUIRE_GL();
    auto opaque_random = [](TestLayer& l, uint32_t seed) {
        std::mt19937 rng(seed);
        for (int32_t y = 0; y < l.body.height; ++y)
            for (int32_t x = 0; x < l.body.width; ++x) l.set(x, y, random_pixel(rng) | 0xFF000000u);
    };
    TestLayer a(e, 16, 16), again(e, 16, 16), b(e, 16, 16), small(e, 8, 8);
    opaque_random(a, 1), opaque_random(again, 2), opaque_random(b, 3), opaque_random(small, 4);
    b.body.draw_param_3 = b.body.draw_param_4 = 10000;
    b.body.sprite_param_1 = 16777217;  // not a single-precision value: written back as 16777216
    auto drawn_b = [&] {
        std::vector<uint32_t> got(64 * 32);
        e.display.direct3d.device->clear(0xFF000000u);
        EXPECT_EQ(draw_layer_d3d(e, &b.body, 0), 0);
        capture_frame(e, reinterpret_cast<uint8_t*>(got.data()), 64, 32);
        return got;
    };
    auto expect_shows = [&](const TestLayer& src) {
        std::vector<uint32_t> got = drawn_b();
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                ASSERT_EQ(got[size_t(y) * 64 + size_t(x)], reinterpret_cast<const uint32_t*>(src.body.pixels)[y * 16 + x])
                    << x << "," << y;
    };
    ASSERT_EQ(paste_layer_sprite(e, &a.node, &b.node), 0);
    ASSERT_NE(b.body.textures[0], nullptr);
    EXPECT_EQ(b.body.sprite_param_1, 16777216);
    expect_shows(a);
    void* first_tile = b.body.textures[0];
    ASSERT_EQ(paste_layer_sprite(e, &again.node, &b.node), 0);
    EXPECT_EQ(b.body.textures[0], first_tile);  // refilled, not made again
    expect_shows(again);
    EXPECT_EQ(paste_layer_sprite(e, &small.node, &b.node), -1);
    EXPECT_NE(game.read_log().find("VT_PASTESPRITE Error."), std::string::npos);
    expect_shows(again);
}

}  // namespace
}  // namespace gpu_path_test
}  // namespace vantox
