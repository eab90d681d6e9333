// The demo game's first scene, built from its source and run headless: window 0 shows exactly
// the composited screen layer, and the ball moves each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/sjis.h"
#include "builder/game_source.h"
#include "app/frame.h"
#include "graphics/layer.h"
#include "support/test_game.h"
#include "text/message.h"
#include "windows/input.h"
#include "windows/menus.h"
#include "windows/window_proc.h"

namespace vantox::test {
namespace demo_scene_test {
namespace {

namespace fs = std::filesystem;

bool build_demo(TestGame& game) {
    fs::path folder = fs::path(VANTOX_SOURCE_ROOT) / "demo" / "source";
    std::ifstream in(folder / "game.vts", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    builder::GameSource source;
    builder::BuildOutput out;
    std::string error;
    bool ok = !text.str().empty() && builder::parse_game_source(text.str(), source, error, folder.string()) &&
              builder::build_game(source, out, error) && builder::write_build_output(out, game.folder(), error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

// The opening movie holds window 0 until Enter skips it; the scene is set up in that tick.
void skip_opening(TestGame& game) {
    Engine& e = game.engine();
    for (int k = 0; k < 3 && !e.movies.movie.playing; ++k) {
        game.clock().advance(1000 / 60 + 1);
        ASSERT_EQ(run_frame_tick(e), 0);
    }
    ASSERT_EQ(e.movies.movie.playing, 1) << testing::PrintToString(game.report_codes());
    // The window has the keyboard first, then Enter goes down and up.
    for (auto [kind, code] : {std::pair{WindowEventKind::activate, 1}, std::pair{WindowEventKind::key_down, 13},
                              std::pair{WindowEventKind::key_up, 13}}) {
        WindowEvent ev;
        ev.kind = kind;
        ev.code = code;
        game.platform().windows.post_event(ev);
        pump_window_events(e);
        poll_input_devices(e);
        game.clock().advance(1000 / 60 + 1);
        ASSERT_EQ(run_frame_tick(e), 0);
    }
    ASSERT_EQ(e.movies.movie.playing, 0);
}

uint32_t pixel(const LayerState& s, int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(s.pixels)[size_t(y) * size_t(s.width) + size_t(x)];
}

void expect_near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), 1) << std::hex << got << " " << want;
}

TEST(DemoScene, WindowZeroShowsTheCompositedScreenAndTheBallMoves) {
    TestGame game;
    ASSERT_TRUE(build_demo(game));
    // The pictures travel in the pack, the compiled data lies beside it.
    EXPECT_TRUE(fs::exists(game.folder() + "images.vpf"));
    EXPECT_FALSE(fs::exists(game.folder() + "ball.png"));
    ASSERT_EQ(game.start(), 0);
    skip_opening(game);
    Engine& e = game.engine();
    ObjectNode* root = e.script.layer_root.get();
    LayerState* screen = layer_body(find_layer_node(e, root, "W0", kFindGroup));
    ASSERT_NE(screen, nullptr);

    std::vector<int64_t> ball_x;
    int64_t fewest_presented = INT64_MAX;
    for (int tick = 0; tick < 6; ++tick) {
        int64_t presented = game.platform().windows.window(0).presented_pixels;
        game.clock().advance(1000 / 60 + 1);
        ASSERT_EQ(run_frame_tick(e), 0);
        LayerState* ball = layer_body(find_layer_node(e, root, "W0/ball", kFindLeaf));
        ASSERT_NE(ball, nullptr);
        ball_x.push_back(ball->x);
        // What changed is presented, not the whole frame: the ball's old and new place, and
        // with it the message line where a character came out (one rectangle around both).
        presented = game.platform().windows.window(0).presented_pixels - presented;
        EXPECT_GE(presented, int64_t(ball->width + 4) * ball->height) << "tick " << tick;
        EXPECT_LT(presented, int64_t(screen->width) * screen->height / 2) << "tick " << tick;
        fewest_presented = std::min(fewest_presented, presented);

        // Every pixel of the client is the composited frame's, made opaque.
        const HeadlessWindow& w0 = game.platform().windows.window(0);
        ASSERT_TRUE(w0.visible);
        ASSERT_EQ(w0.client_width, screen->width);
        ASSERT_EQ(w0.client_height, screen->height);
        for (int32_t y = 0; y < screen->height; ++y)
            for (int32_t x = 0; x < screen->width; ++x)
                ASSERT_EQ(w0.client[size_t(y) * size_t(w0.client_width) + size_t(x)], pixel(*screen, x, y) | 0xFF000000u)
                    << "tick " << tick << " at " << x << "," << y;
        // The ball's opaque centre is on the screen where the layer stands (the blend's 8-bit
        // arithmetic leaves each channel within 1 of the picture's).
        expect_near(pixel(*screen, int32_t(ball->x) + 32, int32_t(ball->y) + 32), pixel(*ball, 32, 32));
    }
    for (size_t k = 1; k < ball_x.size(); ++k) EXPECT_EQ(ball_x[k], ball_x[k - 1] + 4) << "tick " << k;
    // Between characters the ball's own area alone.
    EXPECT_EQ(fewest_presented, (64 + 4) * 64);
    // The background stands still: its top-left pixel is the picture's, untouched by the ball.
    LayerState* bg = layer_body(find_layer_node(e, root, "W0/bg", kFindLeaf));
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(pixel(*screen, 0, 0) | 0xFF000000u, pixel(*bg, 0, 0) | 0xFF000000u);
    EXPECT_TRUE(e.core.errors.reports.empty());
}

// The message window: the first line types out over the scene, waits for Enter, and the next
// line follows.
TEST(DemoScene, MessageWindowTypesALineAndTheNextFollowsEnter) {
    TestGame game;
    ASSERT_TRUE(build_demo(game));
    ASSERT_EQ(game.start(), 0);
    skip_opening(game);
    Engine& e = game.engine();
    // A main-loop turn: window events, the input devices, then the frame tick.
    auto tick = [&](int n) {
        for (int k = 0; k < n; ++k) {
            pump_window_events(e);
            poll_input_devices(e);
            game.clock().advance(1000 / 60 + 1);
            ASSERT_EQ(run_frame_tick(e), 0);
        }
    };
    auto post = [&](WindowEventKind kind, int32_t code) {
        WindowEvent ev;
        ev.kind = kind;
        ev.code = code;
        game.platform().windows.post_event(ev);
    };
    const MessageState& m = e.text.message;
    tick(3);
    EXPECT_EQ(message_buffer_text(e, 70), utf8_to_sjis("ようこそ。これは vantox のデモです。"));
    EXPECT_EQ(m.at_click, 0);
    tick(120);  // two seconds: the line is out
    EXPECT_EQ(m.at_click, 1);
    LayerState* text = layer_body(find_layer_node(e, e.script.layer_root.get(), "W0/msg", kFindLeaf));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->is_message_layer, 1);
    int inked = 0;
    for (int32_t y = 0; y < text->height; ++y)
        for (int32_t x = 0; x < text->width; ++x) inked += pixel(*text, x, y) >> 24 == 255;
    EXPECT_GT(inked, 100);
    // The scene goes on while the text waits.
    LayerState* ball = layer_body(find_layer_node(e, e.script.layer_root.get(), "W0/ball", kFindLeaf));
    int64_t x = ball->x;
    tick(1);
    EXPECT_NE(ball->x, x);

    post(WindowEventKind::activate, 1);  // the player's keys reach the active window
    post(WindowEventKind::key_down, 13);  // Enter
    tick(2);
    post(WindowEventKind::key_up, 13);
    tick(3);
    EXPECT_EQ(message_buffer_text(e, 70), utf8_to_sjis("赤いボールは、左右に転がり続けます。"));
    EXPECT_EQ(m.at_click, 0);
    EXPECT_TRUE(e.core.errors.reports.empty());
}

// F5 saves the ball's place into save/demo.sd, F9 brings it back.
TEST(DemoScene, F5SavesTheBallAndF9BringsItBack) {
    TestGame game;
    ASSERT_TRUE(build_demo(game));
    ASSERT_EQ(game.start(), 0);
    skip_opening(game);
    Engine& e = game.engine();
    auto ball_x = [&] { return layer_body(find_layer_node(e, e.script.layer_root.get(), "W0/ball", kFindLeaf))->x; };
    auto tick = [&](WindowEventKind key = WindowEventKind::paint, int32_t code = 0) {
        if (key != WindowEventKind::paint) {
            WindowEvent v;
            v.kind = key;
            v.code = code;
            game.windows().post_event(v);
            pump_window_events(e);
        }
        poll_input_devices(e);  // the main loop's turn reads the keyboard
        game.clock().advance(1000 / 60 + 1);
        ASSERT_EQ(run_frame_tick(e), 0);
    };
    constexpr int32_t kF5 = 0x74, kF9 = 0x78;
    tick(WindowEventKind::activate, 1);  // the player's window has the keyboard
    for (int k = 0; k < 3; ++k) tick();
    tick(WindowEventKind::key_down, kF5);
    int64_t saved = ball_x();
    tick(WindowEventKind::key_up, kF5);
    EXPECT_TRUE(fs::exists(game.folder() + "save/demo.sd"));
    for (int k = 0; k < 5; ++k) tick();
    EXPECT_NE(ball_x(), saved);
    tick(WindowEventKind::key_down, kF9);
    EXPECT_EQ(ball_x(), saved);
    tick(WindowEventKind::key_up, kF9);
    EXPECT_EQ(ball_x(), saved + 4);
    EXPECT_TRUE(e.core.errors.reports.empty());
}

// The menu bar's reset item puts the ball back at the left edge.
TEST(DemoScene, MenuItemResetsTheBall) {
    TestGame game;
    ASSERT_TRUE(build_demo(game));
    ASSERT_EQ(game.start(), 0);
    skip_opening(game);
    Engine& e = game.engine();
    auto ball_x = [&] { return layer_body(find_layer_node(e, e.script.layer_root.get(), "W0/ball", kFindLeaf))->x; };
    auto tick = [&] {
        pump_window_events(e);
        game.clock().advance(1000 / 60 + 1);
        ASSERT_EQ(run_frame_tick(e), 0);
    };
    for (int k = 0; k < 20; ++k) tick();
    EXPECT_GT(ball_x(), 40);
    // The window command gave window 0 its bar.
    ASSERT_TRUE(game.platform().menus.bar(0).has_value());
    ASSERT_TRUE(game.platform().menus.choose(0, utf8_to_sjis("ボールを戻す(&R)")));
    tick();
    EXPECT_EQ(ball_x(), 4);
    EXPECT_EQ(e.windows.last_menu_command, 0);  // the script took it
    const MenuEntry* quit = find_menu_entry(*game.platform().menus.bar(0), 0, "Quit");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->id, 1u);
    EXPECT_TRUE(e.core.errors.reports.empty());
}

// The star casts its shadow: a black, blurred copy made by the image-operation command, between
// the cloud and the star.
TEST(DemoScene, TheStarHasABlurredDarkCopyBelowIt) {
    TestGame game;
    ASSERT_TRUE(build_demo(game));
    ASSERT_EQ(game.start(), 0);
    skip_opening(game);
    Engine& e = game.engine();
    ObjectNode* root = e.script.layer_root.get();
    ObjectNode* star = find_layer_node(e, root, "W0/star", kFindLeaf);
    ObjectNode* shadow = find_layer_node(e, root, "W0/shadow", kFindLeaf);
    ASSERT_TRUE(star && shadow);
    EXPECT_EQ(shadow->next, star);  // drawn just below the star
    const LayerState& s = *layer_body(shadow);
    const LayerState& t = *layer_body(star);
    ASSERT_EQ(s.width, t.width);
    ASSERT_EQ(s.height, t.height);
    EXPECT_EQ(s.opacity, 160);
    // Black, its edge softened.
    for (int i = 0; i < s.width * s.height; ++i) ASSERT_EQ(s.pixels[4 * i] | s.pixels[4 * i + 1] | s.pixels[4 * i + 2], 0);
    int soft = 0;
    for (int i = 0; i < s.width * s.height; ++i) soft += s.pixels[4 * i + 3] > 0 && s.pixels[4 * i + 3] < 255;
    EXPECT_GT(soft, 20);
    EXPECT_TRUE(e.core.errors.reports.empty());
}

}  // namespace
}  // namespace demo_scene_test
}  // namespace vantox::test
