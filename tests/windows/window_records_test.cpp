/*
 * Tests for window records: the defaults that init_window_record sets, how it cuts titles, the
 * class names, flags and placement that open_window hands to the headless backend, and how bitmaps
 * become rectangle regions for shaping window 0. The WindowFixture tests work through the
 * fixture's rec(n), engine state e and backend ws. The WindowShape test calls
 * create_region_from_bitmap directly.
 */
#include <gtest/gtest.h>

#include "support/test_game.h"
#include "windows/window_records.h"

namespace vantox {
namespace window_records_test {
namespace {

using test::WindowFixture;

TEST_F(WindowFixture, RecordsStartWithTheirDefaults) {
    // Before init each record already carries its own index and window_exists reads -1. After
    // init, window 0 differs from the others: it starts hidden and with maximize_mode 1, while
    // windows 1 to 3 start visible with maximize_mode 0.
    for (int32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(rec(n).number, n);
        EXPECT_EQ(e.windows.window_exists[size_t(n)], -1);
        init_window_record(rec(n), "x");
        EXPECT_EQ(rec(n).visible, n > 0 ? 1 : 0);
        EXPECT_EQ(rec(n).opacity, 256);
        EXPECT_EQ(rec(n).close_mode, 1);
        EXPECT_EQ(rec(n).minimize_mode, 1);
        EXPECT_EQ(rec(n).maximize_mode, n == 0 ? 1 : 0);
        EXPECT_EQ(rec(n).bitmap_header.size, 40u);
        EXPECT_EQ(rec(n).bitmap_header.bit_count, 32);
    }
}

// A plain ASCII title of 300 bytes keeps exactly its first 260 bytes.
TEST_F(WindowFixture, TitlesAreCutTo260BytesWithoutSplittingACharacter) {
    init_window_record(rec(1), std::string(300, 'a'));
    EXPECT_EQ(rec(1).title, std::string(260, 'a'));
    // 259 single bytes then a two-byte character: it would end past 260, so it goes whole.
    std::string t = std::string(259, 'a') + "\x82\xA0" + "b";
    init_window_record(rec(1), t);
    EXPECT_EQ(rec(1).title, std::string(259, 'a'));
    // 258 single bytes plus the two-byte character end exactly at byte 260, so the character stays
    // and only the trailing 'b' is dropped.
    std::string u = std::string(258, 'a') + "\x82\xA0" + "b";
    init_window_record(rec(1), u);
    EXPECT_EQ(rec(1).title, u.substr(0, 260));
}

TEST_F(WindowFixture, ClassNamesFlagsAndPositions) {
    EXPECT_EQ(window_class_name("N", 0), "N");
    EXPECT_EQ(window_class_name("N", 2), "N_sub_2");

    // Placement is centred in this area: x = 1920 / 2 - 640 / 2 = 640 and y = 40 + 1000 / 2 - 480
    // / 2 = 300, as checked below.
    ws.set_work_area({0, 40, 1920, 1000});
    e.core.project.frame_style = 0;
    WindowRecord& w0 = open_window(0, 640, 480, "\x83\x51\x81\x5B\x83\x80");
    const HeadlessWindow& h0 = ws.window(0);
    EXPECT_EQ(h0.params.flags, uint32_t(window_frameless));
    EXPECT_EQ(h0.params.class_name, "game");
    EXPECT_EQ(h0.title, w0.title);  // Shift-JIS handed over; the backend converts it
    EXPECT_EQ(h0.outer.x, 960 - 320);
    EXPECT_EQ(h0.outer.y, 40 + 500 - 240);
    EXPECT_FALSE(h0.visible);  // created hidden; the first tick shows it

    open_window(1, 100, 100);
    EXPECT_EQ(ws.window(1).outer.x, 960 - 50);  // frameless project: sub-windows centred too
    // With a framed project, sub-window 2 is placed at x 0, gets no flags, and its class name is
    // "game" passed through window_class_name with index 2.
    e.core.project.frame_style = 1;
    e.core.project.resizable = 1;
    open_window(2, 100, 100);
    EXPECT_EQ(ws.window(2).outer.x, 0);
    EXPECT_EQ(ws.window(2).params.flags, 0u);
    EXPECT_EQ(ws.window(2).params.class_name, "game_sub_2");
    EXPECT_EQ(window_flags_for(e, rec(0)), uint32_t(window_resizable));
    // Screensaver mode adds topmost to the resizable flag for window 0.
    e.windows.screensaver_mode = 1;
    EXPECT_EQ(window_flags_for(e, rec(0)), uint32_t(window_resizable | window_topmost));
    // With frame_style 2 the tool flag replaces topmost, although screensaver_mode is still 1.
    // Window 3 gets no flags under the same settings.
    e.core.project.frame_style = 2;
    EXPECT_EQ(window_flags_for(e, rec(0)), uint32_t(window_resizable | window_tool));
    EXPECT_EQ(window_flags_for(e, rec(3)), 0u);
}

TEST(WindowShape, RunsOfNonBlackPixelsBecomeRectangles) {
    // The image is zero-filled, with 4 bytes per pixel, so every pixel starts black.
    auto image = [](int32_t w, int32_t h) { return std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0); };
    std::vector<ScreenRect> rects;
    {
        auto px = image(8, 4);
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 0xFF;  // opaque black everywhere
        EXPECT_TRUE(create_region_from_bitmap(px.data(), 8, 4, rects));
        EXPECT_TRUE(rects.empty());
    }
    {
        auto px = image(8, 4);
        // Byte 0 of pixel (5, 2) sits at (2 * 8 + 5) * 4 = 84. A non-zero colour byte alone makes
        // the pixel count.
        px[(2 * 8 + 5) * 4 + 0] = 1;  // dark blue counts, alpha ignored
        EXPECT_TRUE(create_region_from_bitmap(px.data(), 8, 4, rects));
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].x, 5);
        EXPECT_EQ(rects[0].y, 2);
        EXPECT_EQ(rects[0].width, 1);
        EXPECT_EQ(rects[0].height, 1);
    }
    {
        auto px = image(6, 1);
        // Channel 2 is set at x 1, 2, 3 and 5. This gives the run [1, 3] of width 3 and the run
        // starting at 5.
        for (int x : {1, 2, 3, 5}) px[size_t(x) * 4 + 2] = 0xFF;
        EXPECT_TRUE(create_region_from_bitmap(px.data(), 6, 1, rects));
        ASSERT_EQ(rects.size(), 2u);
        EXPECT_EQ(rects[0].x, 1);
        EXPECT_EQ(rects[0].width, 3);
        EXPECT_EQ(rects[1].x, 5);
    }
    // Alternating white and black: one rectangle per white pixel; 1999 pass, 2000 refuse.
    for (int32_t runs : {1999, 2000}) {
        // The row is 3998 or 4000 pixels wide, with white at every even x.
        int32_t w = runs * 2;
        auto px = image(w, 1);
        for (int32_t x = 0; x < w; x += 2) px[size_t(x) * 4] = 0xFF;
        bool ok = create_region_from_bitmap(px.data(), w, 1, rects);
        EXPECT_EQ(ok, runs < 2000) << runs;
        // A refused bitmap also leaves the output vector empty.
        EXPECT_EQ(rects.size(), ok ? size_t(runs) : 0u);
    }
}

TEST_F(WindowFixture, ShapingWindowZero) {
    open_window(0, 4, 4);
    // Every other pixel set across 4000 columns gives 2000 runs. This is the count
    // create_region_from_bitmap refuses, so set_window_shape returns -1.
    test::TestLayer img(e, 4000, 1);
    for (int32_t x = 0; x < 4000; x += 2) img.set(x, 0, 0xFFFFFFFF);
    EXPECT_EQ(set_window_shape(e, img.body), -1);
    EXPECT_FALSE(ws.window(0).shaped);  // unchanged
    // One set pixel in a 3 x 3 layer gives a single rectangle, and the call returns 0.
    test::TestLayer small(e, 3, 3);
    small.set(1, 1, 0x00FF0000);
    EXPECT_EQ(set_window_shape(e, small.body), 0);
    EXPECT_TRUE(ws.window(0).shaped);
    EXPECT_EQ(ws.window(0).shape.size(), 1u);
}

}  // namespace
}  // namespace window_records_test
}  // namespace vantox
