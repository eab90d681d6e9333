// Task start, end and information, the task state string, timers and waits.
#include <gtest/gtest.h>

#include "app/entry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "script/machine_commands.h"
#include "script/scheduler.h"
#include "support/test_game.h"

namespace vantox {
namespace commands_task_test {
namespace {

using test::TestGame;
using test::log_of;
using test::run_game;


const std::string kIdle = "\nlabel IDLE\nyield\ngoto 0 = \"IDLE\"\n";

TEST(Tasks, OrderKeysOfNewAndExistingTasks) {
    struct Case {
        const char* lines;
        int64_t key;
    };
    const Case cases[] = {
        {"task 0 = \"a\"; 34 = \"W\"; 3 = -5", 1},
        {"task 0 = \"a\"; 34 = \"W\"; 3 += 3", 4},
        {"task 0 = \"a\"; 34 = \"W\"", 1},
        {"task 0 = \"a\"; 34 = \"W\"; 3 = 200\ntask 0 = \"a\"; 3 -= 50", 150},
        {"task 0 = \"a\"; 34 = \"W\"; 3 = 200\ntask 0 = \"a\"; 3 /= 0", 200},
        {"task 0 = \"a\"; 34 = \"W\"; 3 = 200\ntask 0 = \"a\"; 3 *= 3; 37 = 1", 600},
    };
    for (const Case& c : cases) {
        auto g = run_game(std::string("script 0 m.txt\nlabel SYSTEM_START\n") + c.lines + kIdle + "label W\nyield\ngoto 0 = \"W\"\n");
        EXPECT_TRUE(g->report_codes().empty()) << c.lines;
        ObjectNode* n = find_child_of_kind(g->engine().script.task_tree_root.get(), "a", kFindLeaf);
        ASSERT_NE(n, nullptr) << c.lines;
        EXPECT_EQ(n->order_key, c.key) << c.lines;
    }
}

TEST(Tasks, StartParametersRunFlagsAndDepths) {
    // A path naming a group is no task.
    auto g = run_game("script 0 m.txt\nlabel SYSTEM_START\ntask 0 = \"f/\"; 34 = \"IDLE\"" + kIdle);
    EXPECT_EQ(g->report_codes(), (std::vector<int32_t>{101293}));
    g = run_game(R"(
var got int 4
var gd double
script 0 m.txt
label SYSTEM_START
task 0 = "job"; 34 = "W"; 4 = 11; 5 = 12; 15 = 3
task 0 = "held"; 34 = "W"; 1 = 0
label IDLE
yield
goto 0 = "IDLE"
label W
store 0=got[0]; 1=$42[1]
store 0=got[1]; 1=$42[2]
storef 0=gd; 1=$43[2]
if 0 = 1; 1 @ 0; 2 -> E
label E2 if=1
yield
goto 0 = "E2"
label E
endif
)", 2);
    EXPECT_TRUE(g->report_codes().empty());
    EXPECT_EQ(g->int_var("got", 0), 11);
    EXPECT_EQ(g->int_var("got", 1), 12);
    EXPECT_EQ(g->double_var("gd"), 3.0);
    TaskContext* job = g->task("job");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->if_depth, 1);
    EXPECT_EQ(g->task("held")->run_a, 0);
    // Started again at a label without parameters: parameters cleared, block depths kept.
    auto again = run_game(R"(
script 0 m.txt
label SYSTEM_START
task 0 = "j"; 34 = "W"; 4 = 1
wait 0 = 1
task 0 = "j"; 34 = "W"
label IDLE
yield
goto 0 = "IDLE"
label W
if 0 = 1; 1 @ 0; 2 @ 0
label WY
yield
goto 0 = "WY"
)", 2);
    TaskContext* j = again->task("j");
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->start_ints[1], 0);
    EXPECT_EQ(j->if_depth, 2);
    EXPECT_TRUE(again->report_codes().empty());
}

TEST(Tasks, EndAndInfoReports) {
    struct Case {
        const char* lines;
        int32_t code;
    };
    const Case cases[] = {
        {"task 0 = \"none\"", 101400},         {"taskend 0 = \"none\"", 101400},
        {"taskend", 101420},                   {"taskend 0 = \"SYSTEM\"", 101420},
        {"taskend 0 = \"no/such\"", 100230},   {"task 0 = \"a\"; 34 = \"NOWHERE\"", 108180},
        {"task 0 = \"x/a b\"; 34 = \"IDLE\"", 100242}, {"task 0 = \"q/a\"; 34 = \"IDLE\"", 100230},
    };
    for (const Case& c : cases) {
        auto g = run_game(std::string("var r int\nscript 0 m.txt\nlabel SYSTEM_START\n") + c.lines + kIdle);
        EXPECT_EQ(g->report_codes(), std::vector<int32_t>{c.code}) << c.lines;
    }
}

TEST(Tasks, EndingTasksAndInformation) {
    auto g = run_game(R"(
var info int 16
var name text
var none text = "x"
var nd double = 2.5
script 0 m.txt
label SYSTEM_START
task 0 = "self"; 34 = "SELF"; 3 = 7
task 0 = "other"; 34 = "OTHER"
taskinfo 0 = "other"; 1 = info[0]; 2 = 1
taskinfo 0 = "other"; 1 = info[1]; 5 = 1
taskinfo 0 = "self"; 1 = info[2]; 5 = 1
taskinfo 0 = "other"; 1 = info[3]; 8 = 1
taskinfo 0 = "missing"; 1 = info[4]; 2 = 1
taskinfo 0 = "missing"; 1 = none; 6 = 1
taskinfo 0 = "missing"; 1 = nd; 6 = 1
taskinfo 1 = info[5]; 7 = 1
taskinfo 1 = info[6]; 8 = 1
taskinfo 1 = name; 6 = 1
taskinfo 0 = "other"; 1 = info[7]; 3 = 1
wait 0 = 2
taskinfo 0 = "self"; 1 = info[8]; 2 = 1
taskinfo 0 = "other"; 1 = info[9]; 13 = 1
taskinfo 0 = "other"; 1 = info[10]; 14 = 1
taskinfo 0 = "other"; 1 = info[11]; 15 = 1
taskinfo 0 = "other"; 1 = info[12]; 8 = 1
taskend 0 = "other"
taskinfo 0 = "other"; 1 = info[13]; 2 = 1
label IDLE
yield
goto 0 = "IDLE"
label SELF
taskend
store 0=info[15]; 1=1
label OTHER
gosub 0 = "SUB"
label SUB
loop 0 = 5; 1 @ 0
if 0 = 1; 1 @ 0; 2 @ 0
if 0 = 1; 1 @ 0; 2 @ 0
label OY if=2 loop=1
yield
goto 0 = "OY"
)", 3);
    EXPECT_TRUE(g->report_codes().empty());
    EXPECT_EQ(g->int_var("info", 0), 1);
    EXPECT_EQ(g->int_var("info", 1), 1);
    EXPECT_EQ(g->int_var("info", 2), 7);
    EXPECT_GT(g->int_var("info", 3), 0);   // not run yet: the line before its label
    EXPECT_EQ(g->int_var("info", 4), 0);
    EXPECT_EQ(g->text_var("none"), "");
    EXPECT_EQ(g->double_var("nd"), 0.0);
    EXPECT_EQ(g->int_var("info", 5), 0);   // script number
    EXPECT_GT(g->int_var("info", 6), 0);   // its own line
    EXPECT_EQ(g->text_var("name"), "m.txt");
    EXPECT_EQ(g->int_var("info", 7), 1);   // run flag A
    EXPECT_EQ(g->int_var("info", 8), 0);   // "self" ended itself
    EXPECT_EQ(g->int_var("info", 9), 2);
    EXPECT_EQ(g->int_var("info", 10), 1);
    EXPECT_EQ(g->int_var("info", 11), 1);
    EXPECT_GT(g->int_var("info", 12), 0);
    EXPECT_EQ(g->int_var("info", 13), 0);
    EXPECT_EQ(g->int_var("info", 15), 0);  // nothing after its own end ran
}

// Every task record and node the script state keeps belongs to a task still in the tree (or to
// a fixed folder), so nothing ended is kept; walking the tree touches every record kept.
void expect_only_live_tasks(Engine& e) {
    std::vector<const void*> bodies;
    std::vector<const ObjectNode*> pending{e.script.task_tree_root.get()};
    while (!pending.empty()) {
        const ObjectNode* n = pending.back();
        pending.pop_back();
        bodies.push_back(n->body);
        for (const ObjectNode* c = n->first_child; c; c = c->next) pending.push_back(c);
    }
    size_t ended_records = 0, ended_nodes = 0;
    for (const auto& c : e.script.task_contexts)
        if (std::find(bodies.begin(), bodies.end(), c.get()) == bodies.end()) ended_records++;
    for (const auto& n : e.script.nodes)
        if (!node_linked(n.get())) ended_nodes++;
    EXPECT_EQ(ended_records, 0u);
    EXPECT_EQ(ended_nodes, 0u);
}

// A game that starts effect tasks and ends them all the time: one started and ended before it
// runs, one ended by the main task a frame after it started, one that ends itself.
TEST(Tasks, EndedTasksLeaveNothingBehind) {
    auto g = run_game(R"(
script 0 m.txt
label SYSTEM_START
task 0 = "fx"; 34 = "FX"
taskend 0 = "fx"
task 0 = "sprite"; 34 = "FX"
task 0 = "self"; 34 = "SELF"
yield
taskend 0 = "sprite"
yield
goto 0 = "SYSTEM_START"
label FX
yield
goto 0 = "FX"
label SELF
gosub 0 = "SUB"; 1 = 7
label SUB
taskend
)", 10);
    Engine& e = g->engine();
    ASSERT_TRUE(g->report_codes().empty());
    size_t contexts = e.script.task_contexts.size(), nodes = e.script.nodes.size();
    g->run_frames(400);
    EXPECT_TRUE(g->report_codes().empty());
    EXPECT_EQ(e.script.task_contexts.size(), contexts);
    EXPECT_EQ(e.script.nodes.size(), nodes);
    expect_only_live_tasks(e);
}

// Tasks ended in every way behave as they did while their records were kept: the ended task
// runs no more, a running task that ends itself goes on to its yield, and a new task of the
// same name starts afresh.
TEST(Tasks, EndedTasksStopAndTheirNamesStartAfresh) {
    struct Case {
        const char* name;
        const char* source;  // the main task from SYSTEM_START and the labels it starts
        int frames;
        std::vector<int64_t> log;
        std::vector<const char*> live;  // tasks in the tree at the end, SYSTEM aside
    };
    const Case cases[] = {
        {"ends itself, started again next frame", R"(
task 0 = "fx"; 34 = "FX"; 4 = 1
yield
task 0 = "fx"; 34 = "FX"; 4 = 2
label IDLE
yield
goto 0 = "IDLE"
label FX
store 0=log[n]; 1=$42[1]
store 0=n; 1=n + 1
taskend
store 0=log[n]; 1=99
store 0=n; 1=n + 1
)", 4, {1, 2}, {}},
        {"ends itself by its path and runs on to its yield", R"(
task 0 = "fx"; 34 = "FX"
label IDLE
yield
goto 0 = "IDLE"
label FX
taskend 0 = "fx"
store 0=log[n]; 1=1
store 0=n; 1=n + 1
yield
store 0=log[n]; 1=99
store 0=n; 1=n + 1
)", 3, {1}, {}},
        {"ends itself and puts itself back with an order key", R"(
task 0 = "fx"; 34 = "FX"
label IDLE
yield
goto 0 = "IDLE"
label FX
taskend 0 = "fx"
task 3 = 5
label FXL
store 0=log[n]; 1=5
store 0=n; 1=n + 1
yield
goto 0 = "FXL"
)", 3, {5, 5, 5}, {"fx"}},
        {"returns from no call", R"(
task 0 = "fx"; 34 = "FX"
label IDLE
yield
goto 0 = "IDLE"
label FX
store 0=log[n]; 1=3
store 0=n; 1=n + 1
return
store 0=log[n]; 1=99
store 0=n; 1=n + 1
)", 3, {3}, {}},
        {"ended by the main task", R"(
task 0 = "fx"; 34 = "FX"
wait 0 = 2
taskend 0 = "fx"
store 0=log[n]; 1=100
store 0=n; 1=n + 1
label IDLE
yield
goto 0 = "IDLE"
label FX
store 0=log[n]; 1=1
store 0=n; 1=n + 1
yield
goto 0 = "FX"
)", 5, {1, 1, 100}, {}},
        {"ended and started again in the same frame", R"(
task 0 = "fx"; 34 = "FX"; 4 = 1
yield
taskend 0 = "fx"
task 0 = "fx"; 34 = "FX"; 4 = 2
label IDLE
yield
goto 0 = "IDLE"
label FX
gosub 0 = "SUB"; 1 = 3
label SUB
store 0=log[n]; 1=$42[1] * 10 + $34[1]
store 0=n; 1=n + 1
yield
goto 0 = "SUB"
)", 3, {13, 23, 23}, {"fx"}},
        {"started again from the state text it had before its end", R"(
task 0 = "fx"; 34 = "FX"
wait 0 = 2
taskinfo 0 = "fx"; 1 = state; 16 = 1
taskend 0 = "fx"
yield
task 0 = "fx"; 34 = "FX"; 35 = state
label IDLE
yield
goto 0 = "IDLE"
label FX
gosub 0 = "SUB"
label SUB
loop 0 = -1; 1 -> L
store 0=log[n]; 1=$32
store 0=n; 1=n + 1
yield
label L
endloop
)", 5, {1, 2, 3, 4}, {"fx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = run_game(std::string("var log int 16\nvar n int\nvar state text\nscript 0 m.txt\nlabel SYSTEM_START\n") +
                              c.source,
                          c.frames);
        EXPECT_TRUE(g->report_codes().empty());
        EXPECT_EQ(log_of(*g), c.log);
        Engine& e = g->engine();
        std::vector<std::string> live;
        for (const ObjectNode* n = e.script.task_tree_root->first_child; n; n = n->next)
            if (n->kind == kLeafNode && n->name != "SYSTEM") live.push_back(n->name);
        EXPECT_EQ(live, std::vector<std::string>(c.live.begin(), c.live.end()));
        expect_only_live_tasks(e);
    }
}

TEST(Tasks, WaitsAndTimers) {
    auto g = std::make_unique<TestGame>(R"(
var n int
var lag int 2
script 0 m.txt
label SYSTEM_START
wait 0 = 0; 1 = 0
let 0 = n; 1 += 1
wait 0 = 2
let 0 = n; 1 += 1
wait 1 = 500
let 0 = n; 1 += 1
timer 3 = 0
wait 1 = 500
timer 3 = 1
let 0 = lag[0]; 1 = $1[0] - 1000 - $1[1]
let 0 = lag[1]; 1 = $1[1] - $1[2]
timer 0 = 1; 1 = 0
label IDLE
yield
goto 0 = "IDLE"
)");
    ASSERT_EQ(g->compile_error(), "");
    Engine& e = g->engine();
    g->clock().set_now(1000);
    ASSERT_EQ(g->start_script(), 0);
    // Running on while inactive can be switched off only once window 0 is active.
    g->prepare_windows();
    g->activate_window(0);
    g->run_frames(1);
    EXPECT_EQ(g->int_var("n"), 1);  // a wait of 0 and 0 did not yield
    g->run_frames(1);
    EXPECT_EQ(g->int_var("n"), 1);
    g->run_frames(1);
    EXPECT_EQ(g->int_var("n"), 2);
    g->clock().advance(499);
    g->run_frames(1);
    EXPECT_EQ(g->int_var("n"), 2);
    g->clock().advance(1);
    g->run_frames(1);
    EXPECT_EQ(g->int_var("n"), 3);
    g->clock().advance(500);
    g->run_frames(1);
    EXPECT_EQ(g->int_var("lag", 0), 0);
    EXPECT_EQ(g->int_var("lag", 1), 500);
    EXPECT_EQ(e.windows.screensaver_blocked, 1);
    EXPECT_EQ(e.script.keep_running_flag, 0);
    EXPECT_TRUE(g->report_codes().empty());
}

// While the scripts block the screen saver the desktop's own is held off; the low byte counts,
// and a game that runs as the screen saver holds nothing off. The end of the run lets go.
TEST(TimerCommand, TheScreenSaverBlockHoldsTheDesktopsSaverOff) {
    for (bool saver_mode : {false, true}) {
        SCOPED_TRACE(saver_mode);
        TestGame g("script 0 m.txt\nlabel SYSTEM_START\ntimer 0 = 1\nyield\ntimer 0 = 0\nyield\n"
                   "timer 0 = 256\nyield\ntimer 0 = 2\nyield\n");
        ASSERT_EQ(g.compile_error(), "");
        g.engine().windows.screensaver_mode = saver_mode;
        ASSERT_EQ(g.start_script(), 0);
        std::vector<bool> held;
        for (int i = 0; i < 4; ++i) {
            g.run_frames(1);
            held.push_back(g.app().screensaver_inhibited);
        }
        EXPECT_EQ(held, saver_mode ? (std::vector<bool>{false, false, false, false})
                                   : (std::vector<bool>{true, false, false, true}));
        shutdown_engine(g.engine());
        EXPECT_FALSE(g.app().screensaver_inhibited);
    }
}

// A routine called with parameters and holding open blocks; its state string is taken in the
// middle and given to a second task, which goes on exactly where the first one stood.
constexpr const char* kStateGame = R"(
var state text
var log int 16
var n int
script 0 m.txt
label SYSTEM_START
task 0 = "one"; 34 = "ONE"
label IDLE
yield
goto 0 = "IDLE"
label ONE
if 0 = 1; 1 @ 0; 2 -> E1
gosub 0 = "WORKER"; 1 = 40; 2 = 2
store 0=log[n]; 1=900 + $38[1]
store 0=n; 1=n + 1
label E1
endif
label OE
yield
goto 0 = "OE"
script 1 Work.txt
label WORKER
loop 0 = -1; 1 -> L
if 0 = $32 == 2; 1 @ 0; 2 -> E
task 0 = "two"; 34 = "TWO"
taskinfo 1 = state; 16 = 1
label E
endif
store 0=log[n]; 1=$34[1] * 100 + $32
store 0=n; 1=n + 1
if 0 = $32 >= 4; 1 @ 0; 2 -> E3
return 0 = $32
label E3
endif
label L
endloop
script 2 other.txt
label TWO
task 35 = state
)";


TEST(Tasks, StateStringRestoresATaskInTheMiddleOfACall) {
    auto g = run_game(kStateGame, 1);
    ASSERT_TRUE(g->report_codes().empty());
    std::string state = g->text_var("state");
    ASSERT_EQ(state.substr(0, 8), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    EXPECT_EQ(state.substr(state.size() - 8), "Work.txt");
    g->run_frames(3);
    EXPECT_TRUE(g->report_codes().empty());
    // "one" ran its routine through (parameter 40, passes 1..4) and returned 4. "two" took
    // the string of pass 2: it goes on in the routine's loop at pass 2 without the parameter
    // (parameters do not travel), returns into script 0 after the call and closes the
    // caller's IF with the depths the string carried.
    EXPECT_EQ(log_of(*g), (std::vector<int64_t>{4001, 4002, 4003, 4004, 904, 2, 3, 4, 904}));
    for (const char* name : {"one", "two"}) {
        TaskContext* t = g->task(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->script, 0) << name;
        EXPECT_EQ(t->call_depth, 0) << name;
        EXPECT_EQ(t->if_depth, 0) << name;
        EXPECT_EQ(t->loop_depth, 0) << name;
    }
}

TEST(Tasks, StateStringRoundTripAndHostileStrings) {
    auto g = run_game("script 0 Main.txt\nlabel SYSTEM_START\n" + kIdle);
    Engine& e = g->engine();
    TaskContext a;
    a.if_depth = 2;
    a.if_loop_depth[1] = 0;
    a.if_start[1] = 1;
    a.if_end[1] = 3;
    a.if_loop_depth[2] = 1;
    a.if_start[2] = 2;
    a.if_end[2] = 2;
    a.call_depth = 1;
    a.call_if_base[1] = 2;
    a.call_loop_base[1] = 1;
    a.return_index[0] = 1;
    a.return_script[0] = 0;
    a.loop_depth = 1;
    a.loop_if_depth[1] = 1;
    a.loop_start[1] = 1;
    a.loop_end[1] = 2;
    a.loop_counter[1] = 7;
    a.loop_count[1] = -1;
    a.message_word_a = 0xDEADBEEF;
    a.ip = 1;
    std::string s;
    ASSERT_EQ(save_task_state(e, s, &a), 8 + 2 + 36 + 2 + 2 + 20 + 2 + 34 + 2 + 8 + 8 + 8 + 8);
    EXPECT_EQ(s.substr(8, 2 + 18), "acaaaaaaaaabaaaaaaad");
    // The name is compared without regard to ASCII case.
    std::string lower = s.substr(0, s.size() - 8) + "main.TXT";
    TaskContext b;
    EXPECT_EQ(restore_task_state(e, lower, &b), int(lower.size()));
    std::string back;
    save_task_state(e, back, &b);
    EXPECT_EQ(back, s);
    EXPECT_EQ(b.loop_count[1], -1);
    EXPECT_EQ(b.loop_counter[1], 7);
    EXPECT_EQ(b.message_word_a, 0xDEADBEEFu);

    // Every broken string is refused whole: the context keeps what it had.
    auto with = [&](size_t at, std::string_view part) {
        std::string t = s;
        t.replace(at, part.size(), part);
        return t;
    };
    struct Case {
        std::string text;
        int32_t code;
    };
    const Case cases[] = {
        {"", 900000},
        {s.substr(0, 7), 900000},
        {with(0, "\x01\x02\x03\x04\x05\x06\x07\x09"), 900000},
        {with(8, "eaa"), 900000},                      // IF depth 64 > 63
        {with(8, "pp"), 900000},                       // IF depth 255
        {with(10, "q"), 900000},                       // not a letter-hex digit
        {s.substr(0, s.size() - 1), 900000},           // name cut short
        {s.substr(0, 40), 900000},                     // cut inside the records
        {with(s.size() - 16, "aaaaaaaa"), 102130},     // empty name: no script has it
        {with(s.size() - 16, "ppppppp"), 900000},      // a name length beyond the string
        {s.substr(0, s.size() - 8) + "none.txt", 102130},
        {with(s.size() - 24, "aaaaaaaj"), 900000},     // position beyond the script
    };
    for (const Case& c : cases) {
        TaskContext t;
        t.if_depth = 5;
        t.ip = 1;
        size_t before = e.core.errors.reports.size();
        EXPECT_EQ(restore_task_state(e, c.text, &t), 0) << c.text.size();
        ASSERT_EQ(e.core.errors.reports.size(), before + 1);
        EXPECT_EQ(e.core.errors.reports.back().code, c.code);
        EXPECT_EQ(t.if_depth, 5);
        EXPECT_EQ(t.ip, 1u);
    }
    EXPECT_EQ(restore_task_state(e, s, nullptr), -1);
    EXPECT_EQ(save_task_state(e, s, nullptr), -1);
}

}  // namespace
}  // namespace commands_task_test
}  // namespace vantox
