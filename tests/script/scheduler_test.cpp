// The scheduler: pass order, waits, re-runs, yields and the pause.
#include <gtest/gtest.h>

#include "script/args.h"
#include "script/data_files.h"
#include "script/object_roots.h"
#include "script/scheduler.h"
#include "core/texts.h"
#include "support/test_game.h"

namespace vantox {
namespace scheduler_test {
namespace {

using test::TestGame;

// Each task appends its id to log[] when it runs.
constexpr const char* kTasks = R"(
var log int 64
var n int
var x int
script 0 a.txt
label SYSTEM_START
store 0=log[n]; 1=100
store 0=n; 1=n + 1
yield
label TASK_1
store 0=log[n]; 1=1
store 0=n; 1=n + 1
yield
label TASK_2
store 0=log[n]; 1=2
store 0=n; 1=n + 1
yield
label TASK_3
store 0=log[n]; 1=3
store 0=n; 1=n + 1
yield
)";

TaskContext* add_task(TestGame& g, ObjectNode* parent, std::string_view name, int64_t key, std::string_view label,
                      uint8_t kind = kLeafNode) {
    Engine& e = g.engine();
    ObjectNode* node = make_owned_node(e, name, kind);
    TaskContext* t = create_task_context(e, node);
    insert_child_ordered(parent, node, key);
    if (!label.empty()) {
        const LabelRecord& l = e.script.label_table[size_t(find_label(e, label))];
        EXPECT_EQ(switch_task_script(e, *t, l.script), 0);
        t->ip = l.instruction_index;
    }
    return t;
}

std::vector<int64_t> run_log(TestGame& g) {
    std::vector<int64_t> out;
    for (int64_t k = 0; k < g.int_var("n"); ++k) out.push_back(g.int_var("log", k));
    return out;
}

TEST(Scheduler, LastChildFirstAndLaterInsertedFirstAmongEqualKeys) {
    TestGame g(kTasks);
    ASSERT_EQ(g.start_script(), 0);
    ObjectNode* root = g.engine().script.task_tree_root.get();
    add_task(g, root, "one", 100, "TASK_1");
    add_task(g, root, "two", 100, "TASK_2");
    add_task(g, root, "three", 50, "TASK_3");
    g.run_frames(1);
    // Keys 100: SYSTEM, one, two in insertion order; they run from the last.
    EXPECT_EQ(run_log(g), (std::vector<int64_t>{2, 1, 100, 3}));
    EXPECT_TRUE(g.report_codes().empty());
}

TEST(Scheduler, GroupsRecurseAndRunFlagsStopTasks) {
    TestGame g(kTasks);
    ASSERT_EQ(g.start_script(), 0);
    Engine& e = g.engine();
    ObjectNode* folder = e.script.task_tree_root->first_child;  // the group ""
    add_task(g, folder, "one", 1, "TASK_1");
    TaskContext* two = add_task(g, folder, "two", 2, "TASK_2");
    two->run_b = 0;
    g.run_frames(1);
    EXPECT_EQ(run_log(g), (std::vector<int64_t>{100, 1}));
    static_cast<TaskContext*>(folder->body)->run_a = 0;
    g.run_frames(1);
    // Only SYSTEM runs on (into TASK_1's lines); "one" would have logged 2.
    EXPECT_EQ(run_log(g), (std::vector<int64_t>{100, 1, 1}));
}

TEST(Scheduler, ATaskRunsOncePerPassEvenWhenThePassIsRepeated) {
    TestGame g(kTasks);
    ASSERT_EQ(g.start_script(), 0);
    Engine& e = g.engine();
    e.core.tick_counter++;
    run_task_tree(e, e.script.task_tree_root.get());
    run_task_tree(e, e.script.task_tree_root.get());  // a re-run pass of the same tick
    EXPECT_EQ(run_log(g), (std::vector<int64_t>{100}));
}

int end_task_two(Engine& e) {
    ObjectNode* n = find_child_of_kind(e.script.task_tree_root.get(), "two", kFindLeaf);
    unlink_tree_node(n);
    return 0;
}

TEST(Scheduler, ATaskEndedInThePassDoesNotRun) {
    TestGame g(kTasks);
    ASSERT_EQ(g.start_script(), 0);
    ObjectNode* root = g.engine().script.task_tree_root.get();
    add_task(g, root, "two", 10, "TASK_2");
    // SYSTEM (key 100) runs first; its first instruction ends "two" before its turn.
    TaskContext* sys = g.task("SYSTEM");
    sys->ip = 0;
    g.engine().script.script_table[0]->handlers[0] = end_task_two;
    g.run_frames(1);
    EXPECT_EQ(run_log(g), (std::vector<int64_t>{0}));  // "two" would have logged 2

    EXPECT_EQ(g.task("two"), nullptr);
}

TEST(Scheduler, WaitsCountPassesAndLowByteYields) {
    TestGame g(R"(
var log int 64
var n int
script 0 a.txt
label SYSTEM_START
waitf 0=1
store 0=log[n]; 1=1
store 0=n; 1=n + 1
waitf 0=2
store 0=log[n]; 1=2
store 0=n; 1=n + 1
yield 0=256
store 0=log[n]; 1=3
store 0=n; 1=n + 1
yield 0=0x101
store 0=log[n]; 1=4
store 0=n; 1=n + 1
yield
)");
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);  // waits one frame
    EXPECT_EQ(g.int_var("n"), 0);
    g.run_frames(1);  // runs on, then waits two
    EXPECT_EQ(run_log(g), (std::vector<int64_t>{1}));
    g.run_frames(1);  // skipped
    EXPECT_EQ(g.int_var("n"), 1);
    g.run_frames(1);  // 256 does not yield; 0x101 does
    EXPECT_EQ(run_log(g), (std::vector<int64_t>{1, 2, 3}));
    g.run_frames(1);
    EXPECT_EQ(run_log(g), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST(Scheduler, TimeWaitsSurviveTheClockWrap) {
    TestGame g(R"(
var n int
script 0 a.txt
label SYSTEM_START
waitf 0=0; 1=100
store 0=n; 1=1
yield
)");
    g.clock().set_now(0xFFFFFFC0u);
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    g.clock().advance(50);  // wrapped past zero, 50 ms to go
    g.run_frames(1);
    EXPECT_EQ(g.int_var("n"), 0);
    g.clock().advance(50);
    g.run_frames(1);
    EXPECT_EQ(g.int_var("n"), 1);
}

constexpr const char* kCounter = "var n int\nscript 0 a.txt\nlabel SYSTEM_START\nstore 0=n; 1=n + 1\nyield\n";

// A script game whose window 0 has just gone inactive with scripts not kept running, at 1000 ms.
void pause_at_1000(TestGame& g) {
    g.clock().set_now(1000);
    ASSERT_EQ(g.start_script(), 0);
    g.prepare_windows();
    Engine& e = g.engine();
    e.script.keep_running_flag = 0;
    e.script.window0_active = 0;
    update_pause_state(e);
    ASSERT_EQ(e.script.paused_flag, 1);
}

void post_activation(TestGame& g) {
    WindowEvent ev;
    ev.kind = WindowEventKind::activate;
    ev.code = 1;
    g.windows().post_event(ev);
}

TEST(Scheduler, PauseShiftsRunningTimers) {
    TestGame g(kCounter);
    pause_at_1000(g);
    Engine& e = g.engine();
    e.script.timer_running[2] = 0;
    e.script.timer_stop[2] = 1000;
    g.clock().advance(90);  // paused between passes
    g.app().at_pump[3] = [&g] { post_activation(g); };  // and 30 ms inside the pause loop
    g.run_frames(1);
    EXPECT_EQ(g.int_var("n"), 1);
    EXPECT_EQ(e.script.paused_flag, 0);
    EXPECT_EQ(e.script.timer_start[1], 1000u + 120u);  // shifted by the 120 ms paused
    EXPECT_EQ(e.script.timer_start[2], 1000u);          // stopped: not shifted
}

// The pause loop holds the instruction, pumping the host's messages and sleeping on the
// platform clock, until window 0 is active again (the instruction then runs) or the run ends
// (it does not).
TEST(Scheduler, PauseLoopWaitsOnThePlatformClock) {
    struct Case {
        const char* name;
        bool quit;  // the player quits instead of coming back
        int at_pump;
        int64_t runs;
        uint8_t loop_running, paused;
    };
    const Case cases[] = {
        {"activation", false, 3, 1, 1, 0},
        {"quit", true, 2, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g(kCounter);
        pause_at_1000(g);
        Engine& e = g.engine();
        g.app().at_pump[c.at_pump] = [&g, &c] {
            if (c.quit) g.app().post_quit(0);
            else post_activation(g);
        };
        g.run_frames(1);
        EXPECT_EQ(g.int_var("n"), c.runs);
        EXPECT_EQ(g.app().pumps, c.at_pump);
        EXPECT_EQ(g.clock().sleeps, std::vector<uint32_t>(size_t(c.quit ? c.at_pump - 1 : c.at_pump), 10u));
        EXPECT_EQ(e.core.loop_running, c.loop_running);
        EXPECT_EQ(e.script.paused_flag, c.paused);
    }
}

TEST(Scheduler, KeepRunningNeitherPausesNorShifts) {
    TestGame g(kCounter);
    g.clock().set_now(500);
    Engine& e = g.engine();
    ASSERT_EQ(g.start_script(), 0);
    e.script.window0_active = 0;
    update_pause_state(e);
    EXPECT_EQ(e.script.paused_flag, 0);
    g.clock().set_now(900);
    e.script.window0_active = 1;
    update_pause_state(e);
    EXPECT_EQ(e.script.timer_start[1], 500u);
    g.run_frames(1);
    EXPECT_EQ(g.int_var("n"), 1);
    EXPECT_TRUE(g.clock().sleeps.empty());
}

TEST(Scheduler, JumpOutsideTheScriptEndsTheTask) {
    TestGame g(kTasks);
    ASSERT_EQ(g.start_script(), 0);
    ObjectNode* root = g.engine().script.task_tree_root.get();
    TaskContext* t = add_task(g, root, "lost", 200, "TASK_1");
    t->ip = 5000;  // as a damaged state string or jump target would leave it
    g.run_frames(1);
    EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{900050}));
    EXPECT_EQ(g.task("lost"), nullptr);
    EXPECT_EQ(run_log(g), (std::vector<int64_t>{}));  // the fatal report stops the pass
}

// A task that runs a few instructions each pass, for ever.
constexpr const char* kLooping = R"(
var n int
script 0 a.txt
label SYSTEM_START
store 0=n; 1=n + 1
yield
goto 0 = "SYSTEM_START"
)";

// Debug mode looks at the mouse every 1024 instructions; each desktop corner (8 pixels deep)
// sets its bit, and all four ask whether to quit: yes ends the game, no goes on, and either way
// the corners count anew.
TEST(Scheduler, TheMouseInAllFourCornersAsksToQuitInDebugMode) {
    TestGame g(kLooping);
    ASSERT_EQ(g.start_script(), 0);
    Engine& e = g.engine();
    e.core.project.debug = 1;
    e.core.desktop_width = 1920;
    e.core.desktop_height = 1080;
    // One frame with the mouse at (x, y), the check falling on its first instruction.
    auto frame_at = [&](int32_t x, int32_t y, uint64_t count = 1023) {
        g.windows().set_cursor_screen(x, y);
        e.script.debug_instruction_count = count;
        g.run_frames(1);
    };
    struct Spot {
        int32_t x, y;
        uint8_t bit;
    };
    const Spot spots[] = {{8, 8, 1},       {0, 0, 1},       {9, 8, 0},       {8, 9, 0},         {8, 1071, 2},
                          {8, 1070, 0},    {1911, 8, 4},    {1910, 0, 0},    {1911, 1071, 8},   {1919, 1079, 8},
                          {960, 540, 0},   {-5, -5, 1},     {2000, 2000, 8}};
    for (const Spot& s : spots) {
        SCOPED_TRACE(::testing::Message() << s.x << "," << s.y);
        e.script.corner_bits = 0;
        frame_at(s.x, s.y);
        EXPECT_EQ(e.script.corner_bits, s.bit);
        e.script.corner_bits = 0;
        frame_at(s.x, s.y, 1000);  // not at a multiple of 1024: not looked at
        EXPECT_EQ(e.script.corner_bits, 0);
    }
    // Three corners ask nothing; the fourth asks; no goes on.
    e.script.corner_bits = 0;
    g.dialogs().answers = {MessageBoxAnswer::No, MessageBoxAnswer::Yes};
    frame_at(1911, 1071);
    frame_at(0, 1079);
    frame_at(1919, 0);
    EXPECT_TRUE(g.dialogs().asked.empty());
    frame_at(3, 3);
    ASSERT_EQ(g.dialogs().asked.size(), 1u);
    const MessageBoxRequest& box = g.dialogs().asked[0];
    EXPECT_EQ(box.caption, texts::kDebugCornerCaption);
    EXPECT_EQ(box.text, texts::kDebugCornerText);
    EXPECT_EQ(box.buttons, MessageBoxRequest::Buttons::YesNo);
    EXPECT_EQ(box.icon, MessageBoxRequest::Icon::Information);
    EXPECT_EQ(e.script.corner_bits, 0);
    EXPECT_EQ(e.core.closing_flag, 0);
    // Once more, now answered yes: the game ends.
    for (auto [x, y] : {std::pair{0, 0}, {0, 1079}, {1919, 0}, {1919, 1079}}) frame_at(x, y);
    EXPECT_EQ(g.dialogs().asked.size(), 2u);
    EXPECT_EQ(e.core.closing_flag, 1);
    EXPECT_TRUE(g.report_codes().empty());
}

TEST(Scheduler, OutsideDebugModeTheCornersAreNotWatched) {
    TestGame g(kLooping);
    ASSERT_EQ(g.start_script(), 0);
    Engine& e = g.engine();
    e.core.desktop_width = 640;
    e.core.desktop_height = 480;
    for (auto [x, y] : {std::pair{0, 0}, {0, 479}, {639, 0}, {639, 479}}) {
        g.windows().set_cursor_screen(x, y);
        e.script.debug_instruction_count = 1023;
        g.run_frames(1);
        EXPECT_EQ(e.script.debug_instruction_count, 1023u);
    }
    EXPECT_EQ(e.script.corner_bits, 0);
    EXPECT_TRUE(g.dialogs().asked.empty());
}

}  // namespace
}  // namespace scheduler_test
}  // namespace vantox
