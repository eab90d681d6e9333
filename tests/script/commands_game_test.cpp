// A small game that uses every command of the script machine together and runs headless to
// its end without a report.
#include <gtest/gtest.h>

#include <string>

#include "script/machine_commands.h"
#include "support/test_game.h"

namespace vantox {
namespace commands_game_test {
namespace {

using test::TestGame;

// The main task's steps feed every check in the test below. Worked values: grid[2][3] of a 3 by 4
// grid is element 2*4+3 = 11 and holds 2*21 = 42; ratio is 0.5+0.25 = 0.75; the loop adds
// 1+2+3+4+6+7+8 = 31 and breaks at 9 before adding it; TWICE returns 31*2 = 62 and 1.5*2.0 = 3.0,
// so ok[0] is 1; the CRC is taken while word is "abcd", and the later delete of its first
// character leaves "bcd".
constexpr const char* kGame = R"(
var done int
var total int
var grid int
var ratio double
var word text
var found int
var ok int 16
var info int 4
var state text
var num int
var txt text
var arr int
var rnd int
var crc int
var sine double
var width int
var pos int
script 0 main.txt
label SYSTEM_START
int 0 = grid[3][4]; 1 = 2
double 0 = ratio; 1 = 0.5
text 0 = word; 1 = "ab"
int 0 = arr[3]; 1 = 0
let 0 = grid[2][3]; 1 *= 21
let 0 = ratio; 1 += 0.25
let 0 = word; 1 += "cd"
timer 2 = 0
timer 2 = 1
wait 0 = 0
# The loop sums 1..10 but skips 5 and stops after 8.
loop 0 = 10; 1 -> SUM_END
if 0 = $32 == 5; 1 -> NOT5; 2 -> SKIP_END
continue
label NOT5
elseif 0 = $32 > 8; 1 @ 0
break
else
label SKIP_END
endif
let 0 = total; 1 += $32
label SUM_END
endloop
gosub 0 = "TWICE"; 1 = total; 12 = 1.5; 23 = "x"
let 0 = ok[0]; 1 = $38[1] == 62 && $39[2] == 3.0
stores 0=txt; 1=$40[3]
labelexists 0 = "TWICE"; 1 = found; 2 = 1
task 0 = "helper"; 34 = "HELPER"; 4 = 3
task 0 = "sleeper"; 34 = "SLEEPER"
wait 0 = 2
taskinfo 0 = "sleeper"; 1 = state; 16 = 1
task 0 = "twin"; 34 = "TWIN"; 35 = state
taskinfo 0 = "twin"; 1 = info[2]; 15 = 1
taskinfo 0 = "twin"; 1 = info[3]; 13 = 1
taskinfo 0 = "helper"; 1 = info[0]; 2 = 1
taskend 0 = "sleeper"
taskend 0 = "twin"
math 0 = sine; 1 = 0.0; 4 = 1
math 0 = rnd; 1 = 1; 2 = 6; 20 = 1
math 0 = crc; 3 = word; 21 = 1
varop 0 = grid; 1 = txt; 6 = 1
varop 0 = word; 1 = txt; 3 = 1; 4 = 2; 5 = 2
let 0 = ok[1]; 1 = txt == "bc"
varop 0 = word; 2 = 1; 4 = 1; 5 = 1
varop 0 = word; 1 = txt; 9 = 1
varop 0 = txt; 1 = txt; 10 = 1; 7 = 1
let 0 = ok[2]; 1 = txt == "BCD"
varop 0 = txt; 1 = num; 6 = 1
varop 0 = arr; 11 += 2
varop 0 = arr; 12 = 0
varop 0 = arr; 13 = 4
varinfo 0 = arr; 1 = width; 5 = 1
varinfo 0 = arr; 1 = pos; 14 = 1; 15 = 0; 18 = 1
if 0 = 1; 1 @ 0; 2 -> OUTER
if 0 = pos == 1; 1 @ 0; 2 -> INNER
ifleave 0 = 2
label INNER
endif
let 0 = ok[3]; 1 = -1
label OUTER
endif
goto 0 = "FINISH"
let 0 = ok[4]; 1 = -1
label FINISH
let 0 = done; 1 = 1
label IDLE
yield
goto 0 = "IDLE"
label TWICE
if 0 = 1; 1 @ 0; 2 -> TW
return 0 = $34[1] * 2; 11 = $35[2] * 2.0; 22 = $36[3] + "y"
label TW
endif
script 1 helper.txt
label HELPER
let 0 = ok[5]; 1 = $42[1]
taskend
label SLEEPER
loop 0 = -1; 1 -> SL
if 0 = 1; 1 @ 0; 2 -> SI
wait 1 = 100000
label SI
endif
label SL
endloop
label TWIN
yield
)";

TEST(CommandsGame, RunsEveryCommandToItsEndWithoutAReport) {
    TestGame g(kGame);
    ASSERT_EQ(g.compile_error(), "");
    ASSERT_EQ(g.start_script(), 0);
    // Seeding after start_script but before any frame makes the math line's draw the first output
    // from seed 5489, which the rnd expectation below assumes.
    seed_random(g.engine(), 5489);
    // The waits take frames, so this runs up to 20 frames and stops as soon as the main task
    // reaches FINISH and sets done.
    for (int k = 0; k < 20 && !g.int_var("done"); ++k) g.run_frames(1);
    ASSERT_EQ(g.int_var("done"), 1);
    EXPECT_TRUE(g.report_codes().empty());
    struct Expect {
        const char* name;
        int64_t element;
        int64_t value;
    };
    const Expect ints[] = {
        {"grid", 11, 42},  {"total", 0, 31}, {"found", 0, 1},  {"ok", 0, 1},  {"ok", 1, 1},  {"ok", 2, 1},
        {"ok", 3, 0},      {"ok", 4, 0},     {"ok", 5, 3},     {"info", 0, 0}, {"info", 2, 1}, {"info", 3, 1},
        {"rnd", 0, 1 + 3499211612LL % 6},    {"crc", 0, 3984772369LL},        {"num", 0, 0},
        {"width", 0, 5},   {"pos", 0, 1},    {"arr", 1, 0},
    };
    for (const Expect& x : ints) EXPECT_EQ(g.int_var(x.name, x.element), x.value) << x.name << "[" << x.element << "]";
    EXPECT_EQ(g.double_var("ratio"), 0.75);
    EXPECT_EQ(g.double_var("sine"), 0.0);
    EXPECT_EQ(g.text_var("word"), "bcd");
    // All three started tasks are gone from the tree: helper ended itself, and the main task ended
    // sleeper and twin.
    EXPECT_EQ(g.task("helper"), nullptr);
    EXPECT_EQ(g.task("sleeper"), nullptr);
    EXPECT_EQ(g.task("twin"), nullptr);
    // The two letters after the eight-byte head of the state string hold the IF depth in letter
    // digits, 'a' for 0, so "ab" is depth 1: the sleeper stands inside the IF within its endless
    // loop.
    EXPECT_EQ(g.text_var("state").substr(8, 2), "ab");
    // Zero here shows that ifleave 0 = 2 closed both nested IFs at once, so neither ok[3] nor
    // anything after INNER ran.
    EXPECT_EQ(g.task("SYSTEM")->if_depth, 0);
}

}  // namespace
}  // namespace commands_game_test
}  // namespace vantox
