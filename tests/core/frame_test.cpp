#include <gtest/gtest.h>

#include "core/frame.h"
#include "support/game_harness.h"
#include "support/headless_game.h"

namespace vantox {
namespace {

using testing::HeadlessGame;

// Budgets of consecutive frames that finish at once: each is the sleep the limiter asks for.
std::vector<uint32_t> budgets(HeadlessGame& game, int frames) {
    game.clock().sleeps.clear();
    for (int i = 0; i < frames; ++i) EXPECT_EQ(pace_frame(game.engine()), 0);
    return game.clock().sleeps;
}

TEST(PaceFrame, SixtyFramesPerSecondAverageExactly) {
    HeadlessGame game;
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
        HeadlessGame game;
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
    HeadlessGame game;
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
        HeadlessGame game;
        game.engine().core.frame_clock.frames_per_second = rate;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(pace_frame(game.engine()), 0) << rate;
        for (uint32_t s : game.clock().sleeps) EXPECT_LE(s, 1u) << rate;
    }
}

TEST(FrameTick, SkipDecisionTakesEffectOneTickLater) {
    HeadlessGame game;
    Engine& e = game.engine();
    e.core.frame_clock.last_frame_time = 0;
    game.clock().set_now(200);  // far behind but under 250
    EXPECT_EQ(run_frame_tick(e), 0);
    EXPECT_EQ(e.core.skip_drawing, 1);
    EXPECT_EQ(e.core.tick_counter, 1u);
    // The backlog carries: caught up, the next tick draws again.
    game.clock().set_now(e.core.frame_clock.last_frame_time);
    EXPECT_EQ(run_frame_tick(e), 0);
    EXPECT_EQ(e.core.skip_drawing, 0);
}

TEST(FrameTick, ShowsWindowZeroAtTheFirstTickOnly) {
    HeadlessGame game;
    ASSERT_TRUE(game.build(HeadlessGame::kMinimalSource));
    ASSERT_EQ(game.start(), 0);
    run_frame_tick(game.engine());
    run_frame_tick(game.engine());
    EXPECT_EQ(game.platform().app.shows, 1);
}

TEST(FrameTick, QuitBoxAndClosingStopTheTick) {
    HeadlessGame game;
    Engine& e = game.engine();
    e.core.quit_confirm_open = 1;
    e.core.minimize_countdown = 3;
    EXPECT_EQ(run_frame_tick(e), 0);
    EXPECT_EQ(e.core.tick_counter, 0u);
    EXPECT_EQ(e.core.minimize_countdown, 3);
    e.core.quit_confirm_open = 0;
    EXPECT_EQ(run_frame_tick(e), 0);
    EXPECT_EQ(e.core.minimize_countdown, 2);
    e.core.closing_flag = 1;
    EXPECT_EQ(run_frame_tick(e), 1);
    EXPECT_EQ(e.core.tick_counter, 1u);
}

TEST(FrameRateCommand, StoresTheGivenArguments) {
    testing::GameHarness game(
        "script 0 a.txt\nlabel SYSTEM_START\nframerate 0=30\nyield\n"
        "framerate 1=0; 0=0x100000018\nyield\n");  // low 32 bits
    ASSERT_EQ(game.start(), 0);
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
    HeadlessGame game;
    ASSERT_TRUE(game.build(HeadlessGame::kMinimalSource));
    ASSERT_EQ(game.start(), 0);
    request_quit(game.engine());
    EXPECT_EQ(game.engine().core.closing_flag, 1);
    game.platform().app.pump_events();  // the close request runs
    EXPECT_FALSE(game.platform().app.window_exists);
    EXPECT_TRUE(game.platform().app.pump_events());  // then the quit message
}

}  // namespace
}  // namespace vantox
