// IF blocks, loops with break and continue, jumps, calls with parameters and return values,
// and the label test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/data_files.h"
#include "support/test_game.h"

namespace vantox {
namespace commands_control_test {
namespace {

using test::TestGame;
using test::log_of;
using test::run_game;



// An IF / ELSE IF / ELSE chain that logs the branch it takes, then the IF depth after it.
constexpr const char* kChain = R"(
var log int 64
var n int
var x int
script 0 main.txt
label SYSTEM_START
if 0 = x > 3; 1 -> B2; 2 -> END
store 0=log[n]; 1=1
store 0=n; 1=n + 1
else
label B2
elseif 0 = x > 1; 1 -> B3
store 0=log[n]; 1=2
store 0=n; 1=n + 1
else
label B3
elseif
store 0=log[n]; 1=3
store 0=n; 1=n + 1
label END
endif
store 0=log[n]; 1=100 + $32
store 0=n; 1=n + 1
if 0 = x == 9; 1 @ 0; 2 -> END2
store 0=log[n]; 1=9
store 0=n; 1=n + 1
label END2
endif
label IDLE
yield
goto 0 = "IDLE"
)";

// Each case builds a fresh game and sets x after start_script but before the first frame, so
// SYSTEM_START already sees it. The chain takes branch 1 when x > 3, branch 2 when x > 1, and
// branch 3 otherwise; every path then logs 100 plus $32.
TEST(Control, IfElseIfElseTakesOneBranch) {
    struct Case {
        int64_t x;
        std::vector<int64_t> log;
    };
    // Worked case: x = 2 fails x > 3 and jumps to B2, passes x > 1 and logs 2, then logs 100. The
    // 100 shows $32 reads 0 outside any loop. Only x = 9 also enters the second IF, which logs 9.
    const Case cases[] = {{5, {1, 100}}, {2, {2, 100}}, {0, {3, 100}}, {9, {1, 100, 9}}};
    for (const Case& c : cases) {
        TestGame g(kChain);
        ASSERT_EQ(g.start_script(), 0);
        g.engine().script.variables[size_t(g.var_number("x"))].ints[0] = c.x;
        g.run_frames(1);
        EXPECT_EQ(log_of(g), c.log) << "x = " << c.x;
        // A depth of 0 shows every path closed its IF, including the jumps to END from inside the
        // chain.
        EXPECT_EQ(g.task("SYSTEM")->if_depth, 0);
        EXPECT_TRUE(g.report_codes().empty());
    }
}

TEST(Control, LoopCountsBreakContinueAndPassCounter) {
    struct Case {
        const char* count;
        std::vector<int64_t> log;
    };
    // The body logs the pass counter (system variable 32); pass 5 breaks out of an endless loop.
    const Case cases[] = {{"3", {1, 2, 3}}, {"0", {}}, {"-5", {1}}, {"-1", {1, 2, 3, 4, 5}}};
    // A count of 3 runs passes 1 to 3, 0 runs none, -5 logs a single pass, and -1 repeats until
    // the break at pass 5.
    for (const Case& c : cases) {
        // The count is spliced into the LOOP line, so each case compiles its own script.
        auto g = run_game(std::string(R"(
var log int 64
var n int
script 0 main.txt
label SYSTEM_START
loop 0 = )") + c.count + R"(; 1 -> LE
store 0=log[n]; 1=$32
store 0=n; 1=n + 1
if 0 = $32 == 5; 1 @ 0; 2 -> IE
break
label IE
endif
label LE
endloop
label IDLE
yield
goto 0 = "IDLE"
)");
        EXPECT_EQ(log_of(*g), c.log) << c.count;
        // Both depths must be back to 0, because the break leaves from inside an IF nested in the
        // loop.
        EXPECT_EQ(g->task("SYSTEM")->loop_depth, 0);
        EXPECT_EQ(g->task("SYSTEM")->if_depth, 0);
        EXPECT_TRUE(g->report_codes().empty()) << c.count;
    }
}

TEST(Control, NestedBreakAndContinueRestoreOuterDepths) {
    // On outer pass 2, i is 2, so inner pass 1 meets the IF and runs break 2, which leaves both
    // loops at once. The final 0 is $32 read after both loops are left.
    auto g = run_game(R"(
var log int 64
var n int
var i int
script 0 main.txt
label SYSTEM_START
if 0 = 1; 1 @ 0; 2 -> OUTER_IF
loop 0 = 3; 1 -> OUTER
let 0 = i; 1 += 1
loop 0 = 4; 1 -> INNER
if 0 = $32 == 2; 1 @ 0; 2 -> I1
continue
label I1
endif
if 0 = i == 2; 1 @ 0; 2 -> I2
break 0 = 2
label I2
endif
store 0=log[n]; 1=i * 10 + $32
store 0=n; 1=n + 1
label INNER
endloop
label OUTER
endloop
store 0=log[n]; 1=$32 + 1000 * 0
store 0=n; 1=n + 1
label OUTER_IF
endif
label IDLE
yield
goto 0 = "IDLE"
)");
    // Pass 1 of the outer loop logs 11, 13, 14 (2 continues); pass 2 breaks both loops at 21.
    EXPECT_EQ(log_of(*g), (std::vector<int64_t>{11, 13, 14, 0}));
    // The IF around both loops must still close at OUTER_IF with its depth intact after the
    // two-level break.
    TaskContext* t = g->task("SYSTEM");
    EXPECT_EQ(t->if_depth, 0);
    EXPECT_EQ(t->loop_depth, 0);
    EXPECT_TRUE(g->report_codes().empty());
}

TEST(Control, IfLeaveAndRetest) {
    // k rises to 3 through retests, and that 3 is logged. ifleave 2 then skips both the -1 and the
    // -2 logs, and 50 is $32 + 50 outside a loop. The last ifleave 0 = 0 runs at depth 0 and
    // leaves no report.
    auto g = run_game(R"(
var log int 64
var n int
var k int
script 0 main.txt
label SYSTEM_START
if 0 = 1; 1 @ 0; 2 -> E1
if 0 = 1; 1 @ 0; 2 -> E2
let 0 = k; 1 += 1
if 0 = k < 3; 1 @ 0; 2 -> E3
ifretest 0 = 2
label E3
endif
store 0=log[n]; 1=k
store 0=n; 1=n + 1
ifleave 0 = 2
store 0=log[n]; 1=-1
store 0=n; 1=n + 1
label E2
endif
store 0=log[n]; 1=-2
store 0=n; 1=n + 1
label E1
endif
store 0=log[n]; 1=$32 + 50
store 0=n; 1=n + 1
ifleave 0 = 0
label IDLE
yield
goto 0 = "IDLE"
)");
    // The retest reopens the second IF until k is 3; leave 2 jumps to the first IF's end.
    EXPECT_EQ(log_of(*g), (std::vector<int64_t>{3, 50}));
    EXPECT_EQ(g->task("SYSTEM")->if_depth, 0);
    EXPECT_TRUE(g->report_codes().empty());
}

// Each fragment runs alone in SYSTEM_START and must leave exactly one report. A closing, leaving
// or returning command with nothing open gives 101300, endloop gives 108120, and an unknown label
// gives 108180, whether the name is a constant or an expression.
TEST(Control, BlockErrors) {
    struct Case {
        const char* lines;
        int32_t code;
    };
    std::string deep;
    // Sixty-four nested IFs, or 64 nested LOOPs at 193, are refused with 101600.
    for (int k = 0; k < 64; ++k) deep += "if 0 = 1; 1 @ 0; 2 @ 0\n";
    std::string deep_loops;
    for (int k = 0; k < 64; ++k) deep_loops += "loop 0 = 1; 1 @ 0\n";
    // Codes are kept as strings so that each row is a pair of std::string; they are converted with
    // std::stoi at 202.
    const std::string cases_src[][2] = {
        {"endif", "101300"},        {"else", "101300"},       {"elseif", "101300"},
        {"ifleave", "101300"},      {"endloop", "108120"},    {"break", "101300"},
        {"continue 0 = 9", "101300"}, {deep, "101600"},       {deep_loops, "101600"},
        {"goto 0 = \"NOWHERE\"", "108180"}, {"gosub 0 = \"NO\" + \"WHERE\"", "108180"}, {"return", "101300"},
    };
    for (const auto& c : cases_src) {
        auto g = run_game("script 0 main.txt\nlabel SYSTEM_START\n" + c[0] + "\nlabel IDLE\nyield\ngoto 0 = \"IDLE\"\n");
        EXPECT_EQ(g->report_codes(), std::vector<int32_t>{std::stoi(c[1])}) << c[0].substr(0, 40);
    }
}

// SUB logs 7*10 + 8 + $34[3] + $34[10] = 78, so unset parameter slots read 0. Gosub slots 12 and
// 23 arrive in SUB2 as $35[2] and $36[3].
constexpr const char* kCalls = R"(
var log int 64
var n int
var r int
var rd double
var rt text
var name text = "SUB" + "2"
script 0 main.txt
label SYSTEM_START
gosub 0 = "SUB"; 1 = 7; 2 = 8
store 0=log[n]; 1=$38[1] * 100 + $38[2]
store 0=n; 1=n + 1
storef 0=rd; 1=$39[3]
stores 0=rt; 1=$40[4]
gosub 0 = name; 1 = 4; 12 = 2.5; 23 = "s"
if 0 = 1; 1 @ 0; 2 -> E0
gosub 0 = "INSIDE"
store 0=log[n]; 1=$32 * 0 + 77
store 0=n; 1=n + 1
label E0
endif
store 0=log[n]; 1=500
store 0=n; 1=n + 1
label IDLE
yield
goto 0 = "IDLE"
script 1 sub.txt
label SUB
store 0=log[n]; 1=$34[1] * 10 + $34[2] + $34[3] + $34[10]
store 0=n; 1=n + 1
return 0 = $34[1]; 1 = 9; 12 = 0.25; 23 = "back"
label SUB2
store 0=log[n]; 1=$34[1] + $34[2] * 0
store 0=n; 1=n + 1
storef 0=rd; 1=$35[2]
stores 0=rt; 1=$36[3]
return
label INSIDE
loop 0 = -1; 1 -> L
if 0 = 1; 1 @ 0; 2 -> I
return
label I
endif
label L
endloop
)";

TEST(Control, CallsCarryParametersAndReturnValues) {
    auto g = run_game(kCalls);
    ASSERT_TRUE(g->report_codes().empty());
    // SUB logs 78 (slots 3 and 10 cleared); the caller reads back 7 and 9; SUB2 gets 4.
    // INSIDE returns from an open LOOP and IF: the caller's own IF still ends at its end-IF.
    EXPECT_EQ(log_of(*g), (std::vector<int64_t>{78, 709, 4, 77, 500}));
    // rd and rt are last written by SUB2, so these checks follow the parameter path: 2.5 and "s".
    // They do not cover SUB's return values.
    EXPECT_DOUBLE_EQ(g->double_var("rd"), 2.5);
    EXPECT_EQ(g->text_var("rt"), "s");
    TaskContext* t = g->task("SYSTEM");
    EXPECT_EQ(t->call_depth, 0);
    EXPECT_EQ(t->if_depth, 0);
    EXPECT_EQ(t->loop_depth, 0);
    // The caller resumes in script 0 after calls into script 1, with every depth back to 0.
    EXPECT_EQ(t->script, 0);
}

TEST(Control, ReturnValuesAfterTheCall) {
    // Return slot 11 is read back as $39[2] and slot 22 as $40[3]. F sits after the idle loop, so
    // it runs only through the gosub.
    auto g = run_game(R"(
var a double
var b text
script 0 main.txt
label SYSTEM_START
gosub 0 = "F"
storef 0=a; 1=$39[2]
stores 0=b; 1=$40[3]
label IDLE
yield
goto 0 = "IDLE"
label F
return 0 = 1; 11 = 0.75; 22 = "r"
)");
    EXPECT_DOUBLE_EQ(g->double_var("a"), 0.75);
    EXPECT_EQ(g->text_var("b"), "r");
    EXPECT_TRUE(g->report_codes().empty());
}

TEST(Control, ReturnAtTopEndsAnOrdinaryTaskAndGotoCrossesScripts) {
    // The worker starts at WORK in script 1 and counts one hop. Its goto reaches BACK in script 0
    // and counts a second hop. The return with no call open then ends the worker, which is why
    // task("worker") is null.
    auto g = run_game(R"(
var x int
var hops int
script 0 main.txt
label SYSTEM_START
task 0 = "worker"; 34 = "WORK"
label IDLE
yield
goto 0 = "IDLE"
label BACK
let 0 = hops; 1 += 1
return
script 1 w.txt
label WORK
let 0 = hops; 1 += 1
goto 0 = "BACK"
)", 3);
    EXPECT_TRUE(g->report_codes().empty());
    EXPECT_EQ(g->int_var("hops"), 2);
    EXPECT_EQ(g->task("worker"), nullptr);
}

TEST(Control, LabelTestAndJumpsIntoLabelDepths) {
    // HERE is declared inside one IF (if=1), so jumping to it from depth 0 lets the later endif
    // close cleanly. x ends as $32 + 5 = 5.
    auto g = run_game(R"(
var found int 2
var fd double
var t text
var x int
script 0 main.txt
label SYSTEM_START
labelexists 0 = "HERE"; 1 = found[0]; 2 = 1
labelexists 0 = "THERE"; 1 = found[1]; 2 = 1
labelexists 0 = "HERE"; 1 = fd; 2 = 1
labelexists 0 = "HERE"; 1 = x
goto 0 = "HERE"
label IDLE
yield
goto 0 = "IDLE"
if 0 = 1; 1 @ 0; 2 -> E
label HERE if=1
let 0 = x; 1 = $32 + 5
label E
endif
goto 0 = "IDLE"
)");
    EXPECT_EQ(g->int_var("found", 0), 1);
    EXPECT_EQ(g->int_var("found", 1), 0);
    // A double target receives the found flag as 1.0.
    EXPECT_EQ(g->double_var("fd"), 1.0);
    EXPECT_EQ(g->int_var("x"), 5);
    EXPECT_EQ(g->task("SYSTEM")->if_depth, 0);
    EXPECT_TRUE(g->report_codes().empty());
    // A text target is refused with 101140.
    g = run_game("var t text\nscript 0 main.txt\nlabel SYSTEM_START\nlabelexists 0 = \"A\"; 1 = t; 2 = 1\n");
    EXPECT_EQ(g->report_codes(), std::vector<int32_t>{101140});
}

}  // namespace
}  // namespace commands_control_test
}  // namespace vantox
