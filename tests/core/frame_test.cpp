// ctest label: threads
#include <gtest/gtest.h>

#include <cstring>

#include "app/entry.h"
#include "app/frame.h"
#include "builder/script_compiler.h"
#include "graphics/layer.h"
#include "script/variables.h"
#include "platform/window_system.h"
#include "support/test_game.h"
#include "windows/window_proc.h"

namespace vantox {
namespace frame_test {
namespace {

using test::TestGame;

// Budgets of consecutive frames that finish at once: each is the sleep the limiter asks for.
std::vector<uint32_t> budgets(TestGame& game, int frames) {
    game.clock().sleeps.clear();
    for (int i = 0; i < frames; ++i) EXPECT_EQ(pace_frame(game.engine()), 0);
    return game.clock().sleeps;
}

TEST(PaceFrame, SixtyFramesPerSecondAverageExactly) {
    TestGame game;
    game.clock().set_now(5000);
    game.engine().core.frame_clock.last_frame_time = 5000;
    std::vector<uint32_t> b = budgets(game, 60);
    EXPECT_EQ((std::vector<uint32_t>(b.begin(), b.begin() + 6)), (std::vector<uint32_t>{16, 17, 16, 17, 17, 16}));
    uint32_t sum12 = 0, sum60 = 0;
    for (int i = 0; i < 60; ++i) (i < 12 ? sum12 : sum60) += b[size_t(i)];
    EXPECT_EQ(sum12, 199u);
    EXPECT_EQ(sum12 + sum60, 999u);
    EXPECT_EQ(game.engine().core.frame_clock.last_frame_time, 5999u);
    EXPECT_EQ(game.engine().core.frame_clock.frame_time, 5999u);
}

// The budget is 17 ms at 60 fps from an accumulator of 0x8000 (1,092,266 + 32,768 >> 16).
TEST(PaceFrame, LateFramesSkipOnlyWhenFarBehindAndSkipIsOn) {
    struct Case {
        uint32_t elapsed;
        int32_t skip_enabled;
        uint8_t skip;
        uint32_t expected_last;  // relative to the start
    };
    const Case cases[] = {
        {17 + 50, 1, 0, 50 + 17 - 50},   // late 50 < 51: draw, the backlog carries
        {17 + 51, 1, 1, 17},             // late 51: skip
        {17 + 51, 0, 0, 17},             // switch off
        {17 + 51, 2, 0, 17},             // only bit 0 counts
        {17 + 300, 1, 0, 17 + 300},      // late 300 counts as 0: resynchronised
    };
    for (const Case& c : cases) {
        TestGame game;
        FrameClock& fc = game.engine().core.frame_clock;
        fc.period_accumulator = 0x8000;
        fc.skip_enabled = c.skip_enabled;
        fc.last_frame_time = 1000;
        game.clock().set_now(1000 + c.elapsed);
        EXPECT_EQ(pace_frame(game.engine()), c.skip) << c.elapsed << " " << c.skip_enabled;
        EXPECT_EQ(fc.last_frame_time, 1000 + c.expected_last) << c.elapsed;
        EXPECT_TRUE(game.clock().sleeps.empty());
    }
}

TEST(PaceFrame, ClockWrapFollowsUnsignedDifferences) {
    TestGame game;
    FrameClock& fc = game.engine().core.frame_clock;
    fc.last_frame_time = 0xFFFFFFF8u;
    game.clock().set_now(2);  // 10 ms later across the wrap
    EXPECT_EQ(pace_frame(game.engine()), 0);
    ASSERT_EQ(game.clock().sleeps.size(), 1u);
    EXPECT_EQ(game.clock().sleeps[0], 6u);
}

// A rate of 0 or below must neither divide by zero nor sleep for ever; a rate above 1000 would
// give budgets of 0 ms that count every frame as late.
TEST(PaceFrame, RatesOutsideThePacedRangeStillDraw) {
    for (int32_t rate : {0, -5, INT32_MIN, 5000, INT32_MAX}) {
        TestGame game;
        game.engine().core.frame_clock.frames_per_second = rate;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(pace_frame(game.engine()), 0) << rate;
        for (uint32_t s : game.clock().sleeps) EXPECT_LE(s, 1u) << rate;
    }
}

TEST(FrameTick, SkipDecisionTakesEffectOneTickLater) {
    TestGame game;
    Engine& e = game.engine();
    e.core.frame_clock.last_frame_time = 0;
    game.clock().set_now(200);  // far behind but under 250
    EXPECT_EQ(run_frame_tick(e), 0);
    EXPECT_EQ(e.app.skip_drawing, 1);
    EXPECT_EQ(e.core.tick_counter, 1u);
    // The backlog carries: caught up, the next tick draws again.
    game.clock().set_now(e.core.frame_clock.last_frame_time);
    EXPECT_EQ(run_frame_tick(e), 0);
    EXPECT_EQ(e.app.skip_drawing, 0);
}

TEST(FrameTick, ShowsWindowZeroAtTheFirstTickOnly) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    ASSERT_EQ(game.start(), 0);
    HeadlessWindow& w0 = game.platform().windows.window(0);
    EXPECT_FALSE(w0.visible);  // created hidden
    run_frame_tick(game.engine());
    EXPECT_TRUE(w0.visible);
    w0.visible = false;
    run_frame_tick(game.engine());
    EXPECT_FALSE(w0.visible);
}

// Window 0 is shown by the first tick, after that tick's scripts ran, and is inactive until its
// first activation: windowinfo reads 0, a key the player holds reads up, and the switch that
// keeps the scripts running while it is inactive cannot be turned off yet. The scripts run on.
TEST(FrameTick, WindowZeroIsInactiveUntilItsFirstActivation) {
    const std::string scripts =
        "var active_first int\nvar key_first int\nvar active_later int\nvar key_later int\n"
        "script 0 main.txt\nlabel SYSTEM_START\n"
        "windowinfo window = 0; result = active_first; active = 1\n"
        "let 0 = key_first; 1 = $92[65]\ntimer run_inactive = 0\nwait frames = 1\n"
        "windowinfo window = 0; result = active_later; active = 1\n"
        "let 0 = key_later; 1 = $92[65]\ntimer run_inactive = 0\n"
        "loop 0 = -1; 1 -> END\nwait 0 = 1\nlabel END\nendloop\n";
    TestGame game;
    ASSERT_TRUE(game.build("[project]\nwidth = 640\nheight = 480\n[scripts]\n" + scripts));
    ASSERT_EQ(game.start(), 0);
    Engine& e = game.engine();
    const auto numbers = builder::compile_script_source(scripts, true).variable_numbers;
    auto var = [&](const char* name) { return get_int_element(e, numbers.at(name), 0); };
    auto hold_a = [&] {
        WindowEvent down;
        down.kind = WindowEventKind::key_down;
        down.code = 65;
        game.windows().post_event(down);
        pump_window_events(e);
    };
    hold_a();
    run_loop_turn(e);
    EXPECT_TRUE(game.windows().window(0).visible);
    EXPECT_EQ(var("active_first"), 0);
    EXPECT_LE(var("key_first"), 0);  // frames up
    EXPECT_EQ(e.script.keep_running_flag, 1);
    EXPECT_EQ(e.script.paused_flag, 0);

    game.activate_window(0);
    hold_a();
    run_loop_turn(e);
    EXPECT_EQ(var("active_later"), 1);
    EXPECT_EQ(var("key_later"), 1);
    EXPECT_EQ(e.script.keep_running_flag, 0);
    EXPECT_TRUE(game.report_codes().empty());
}

TEST(FrameTick, QuitBoxAndClosingStopTheTick) {
    TestGame game;
    Engine& e = game.engine();
    e.windows.quit_confirm_open = 1;
    e.windows.minimize_countdown = 3;
    EXPECT_EQ(run_frame_tick(e), 0);
    EXPECT_EQ(e.core.tick_counter, 0u);
    EXPECT_EQ(e.windows.minimize_countdown, 3);
    e.windows.quit_confirm_open = 0;
    EXPECT_EQ(run_frame_tick(e), 0);
    EXPECT_EQ(e.windows.minimize_countdown, 2);
    e.core.closing_flag = 1;
    EXPECT_EQ(run_frame_tick(e), 1);
    EXPECT_EQ(e.core.tick_counter, 1u);
}

TEST(FrameRateCommand, StoresTheGivenArguments) {
    test::TestGame game(
        "script 0 a.txt\nlabel SYSTEM_START\nframerate 0=30\nyield\n"
        "framerate 1=0; 0=0x100000018\nyield\n");  // low 32 bits
    ASSERT_EQ(game.start_script(), 0);
    Engine& e = game.engine();
    game.run_frames(1);
    EXPECT_EQ(e.core.frame_clock.frames_per_second, 30);
    EXPECT_EQ(e.core.frame_clock.skip_enabled, 1);
    game.run_frames(1);
    EXPECT_EQ(e.core.frame_clock.frames_per_second, 24);
    EXPECT_EQ(e.core.frame_clock.skip_enabled, 0);
    EXPECT_TRUE(game.report_codes().empty());
}

TEST(RequestQuit, SetsClosingAndAsksWindowZeroToClose) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    ASSERT_EQ(game.start(), 0);
    Engine& e = game.engine();
    request_quit(e);
    EXPECT_EQ(e.core.closing_flag, 1);
    EXPECT_EQ(e.windows.window_records[0]->close_mode, 2);
    EXPECT_TRUE(game.platform().windows.window(0).exists);
    pump_messages(e);  // the close request runs: no question, the window goes, the loop ends
    EXPECT_EQ(game.platform().windows.questions_asked(), 0);
    EXPECT_FALSE(game.platform().windows.window(0).exists);
    EXPECT_EQ(e.windows.window_exists[0], -1);
    EXPECT_EQ(e.core.loop_running, 0);
}

TEST(Loop, APlayersCloseInQuitModeEndsTheLoopWithoutAsking) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    ASSERT_EQ(game.start(), 0);
    Engine& e = game.engine();
    e.windows.window_records[0]->close_mode = 2;
    WindowEvent ev;
    ev.kind = WindowEventKind::sys_command;
    ev.code = sc_close;
    game.platform().windows.post_event(ev);
    pump_messages(e);
    EXPECT_EQ(game.platform().windows.questions_asked(), 0);
    EXPECT_EQ(e.core.closing_flag, 1);
    EXPECT_EQ(e.core.loop_running, 0);
    EXPECT_FALSE(game.platform().windows.window(0).exists);
}

// While scripts pause for an inactive window 0, the pause loop's pump takes the window events
// that end the pause.
TEST(Loop, TheScriptPauseTakesWindowEvents) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    ASSERT_EQ(game.start(), 0);
    Engine& e = game.engine();
    EXPECT_EQ(e.windows.window_records[0]->base_width, 640);
    for (int active : {0, 1}) {
        WindowEvent ev;
        ev.kind = WindowEventKind::activate;
        ev.code = active;
        game.platform().windows.post_event(ev);
        EXPECT_EQ(pump_during_pause(e), 0);
        EXPECT_EQ(window_active(e, *e.windows.window_records[0]), active != 0);
        EXPECT_EQ(e.script.window0_active, active);
    }
    request_quit(e);
    EXPECT_EQ(pump_during_pause(e), 1);
}

// A layer drawn into window 0's screen layer reaches the window through one tick: composited
// into "W0", presented one to one, and the dirty marks cleared afterwards.
// The player's settings ask for Direct3D drawing, which falls back to the CPU here.
TEST(FrameTick, ALayersPixelsReachTheWindowThroughCompositeAndPresent) {
    TestGame game;
    ASSERT_TRUE(game.build(std::string(TestGame::kMinimalSource) + "[settings]\ndrawing = 0\n"));
    ASSERT_EQ(game.start(), 0);
    Engine& e = game.engine();
    ASSERT_EQ(e.core.settings.direct3d_on, 1);
    EXPECT_EQ(e.display.direct3d_on, 0);
    EXPECT_EQ(e.display.render_level, 1);
    ObjectNode* node = create_layer_node(e, e.script.layer_root.get(), "W0/pic", 0, 1);
    ASSERT_NE(node, nullptr);
    LayerState* pic = new_layer_state(e, node);
    ASSERT_NE(pic, nullptr);
    pic->pixels = alloc_pixel_buffer(e, nullptr, 4, 3, "pic");
    ASSERT_NE(pic->pixels, nullptr);
    pic->width = 4;
    pic->height = 3;
    pic->x = 10;
    pic->y = 20;
    for (int i = 0; i < 12; ++i) std::memcpy(pic->pixels + 4 * i, "\x10\x20\xC0\xFF", 4);  // B, G, R, A
    propagate_dirty(node);

    EXPECT_EQ(run_frame_tick(e), 0);
    std::vector<uint32_t> client;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(game.platform().windows.read_client(0, client, w, h));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    EXPECT_EQ(client[size_t(20 * w + 10)], 0xFFC02010u);
    EXPECT_EQ(client[size_t(22 * w + 13)], 0xFFC02010u);
    EXPECT_EQ(client[size_t(23 * w + 13)], 0xFF000000u);
    EXPECT_EQ(client[size_t(20 * w + 14)], 0xFF000000u);
    EXPECT_EQ(e.windows.window_records[0]->shown, 1);
    EXPECT_EQ(layer_body(e.windows.window_records[0]->screen_layer)->changed, 0);

    // Nothing changed: the next tick presents nothing.
    int32_t blits = game.platform().windows.window(0).blit_count;
    EXPECT_EQ(run_frame_tick(e), 0);
    EXPECT_EQ(game.platform().windows.window(0).blit_count, blits);
}

}  // namespace
}  // namespace frame_test
}  // namespace vantox
