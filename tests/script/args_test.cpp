// Argument decoding: check kinds, absent arguments, text and raw arguments, options, and the
// handlers of commands that are not there.
#include <gtest/gtest.h>

#include <string>

#include "script/args.h"
#include "script/commands.h"
#include "script/evaluator.h"
#include "support/test_game.h"

namespace vantox {
namespace args_test {
namespace {

using test::TestGame;

// Command 0 (decode only) with argument id k of check kind k.
std::string probe_command() {
    std::string c = "command 0 probe n";
    for (int k = 1; k <= 27; ++k) c += " n:" + std::to_string(k);
    return c + "\n";
}

struct CheckCase {
    int kind;
    const char* value;
    int32_t code;  // 0: accepted
};

TEST(Arguments, CheckKinds) {
    const CheckCase cases[] = {
        {1, "0", 0},          {1, "-1", 101010},    {2, "1", 0},           {2, "0", 101010},
        {3, "1", 0},          {3, "2", 101000},     {3, "-1", 101000},     {6, "1", 0},
        {6, "0", 101000},     {8, "8", 0},          {10, "18", 0},         {10, "19", 101000},
        {11, "256", 0},       {12, "0", 101000},    {16, "128", 0},        {16, "127", 101000},
        {16, "1024", 0},      {16, "1025", 101000}, {21, "8192", 0},       {21, "0x100000080", 0},
        {22, "0xFFFFFF", 0},  {22, "-1", 0},        {22, "0x1000000", 101020}, {23, "0xFFFFFF", 0},
        {23, "0x1000000", 101030}, {23, "-1", 101030}, {24, "0", 0},        {24, "639", 0},
        {24, "640", 101000},  {24, "-1", 101000},   {25, "479", 0},        {25, "480", 101000},
        {26, "3", 0},         {26, "-1", 101220},   {26, "4", 101210},     {27, "-99", 0},
    };
    for (const CheckCase& c : cases) {
        TestGame g(probe_command() + "var done int\nscript 0 a.txt\nlabel SYSTEM_START\nprobe " +
                      std::to_string(c.kind) + "=" + c.value + "\nstore 0=done; 1=1\nyield\n");
        ASSERT_EQ(g.compile_error(), "");
        ASSERT_EQ(g.start_script(), 0);
        g.run_frames(1);
        std::string what = "kind " + std::to_string(c.kind) + " value " + c.value;
        if (c.code == 0) {
            EXPECT_TRUE(g.report_codes().empty()) << what;
            EXPECT_EQ(g.int_var("done"), 1) << what;
        } else {
            EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{c.code})) << what;
            EXPECT_EQ(g.int_var("done"), 0) << what;
        }
    }
}

TEST(Arguments, AFailedCheckStopsBeforeLaterArguments) {
    TestGame g(probe_command() + "script 0 a.txt\nlabel SYSTEM_START\nprobe 2=0; 3={01 00 00}\nyield\n");
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{101010}));
}

// A handler reads an argument through its command's Arg, or says it treats every id alike with
// ArgByNumber; a bare number does not compile.
template <class E>
concept ReadsByBareNumber = requires(E& e) { arg_int(e, 5); } || requires(E& e) { arg_present(e, 5); } ||
                            requires(E& e) { arg_eval_double(e, 5); } ||
                            requires(E& e) { check_argument(e, 0, 5, int64_t(0), uint8_t(1)); };
template <class E>
concept ReadsByName = requires(E& e) {
    arg_int(e, Arg<"window">("window"));
    arg_int(e, ArgByNumber(5));
    check_argument(e, 0, Arg<"window">("window"), int64_t(0), uint8_t(1));
};
static_assert(!ReadsByBareNumber<Engine> && ReadsByName<Engine>);

struct Seen {
    bool present[4];
    int64_t value[4];
    std::string text;
    double raw;
    ArgReference ref;
    int64_t extra;
};
Seen seen;

int record_arguments(Engine& e) {
    if (fetch_command_args(e, 14) < 0) return -1;
    for (int k = 0; k < 4; ++k) {
        ArgByNumber id(k);
        seen.present[k] = arg_present(e, id), seen.value[k] = arg_int(e, id);
    }
    seen.text = std::string(arg_text(e, ArgByNumber(1)));
    seen.raw = arg_eval_double(e, ArgByNumber(2));
    seen.ref = arg_reference(e, ArgByNumber(3));
    seen.extra = arg_int(e, ArgByNumber(90));
    return 0;
}

TEST(Arguments, KindsPresenceAndReferences) {
    TestGame g(R"(
command 14 record n t r n
var g int 2 3
script 0 a.txt
label SYSTEM_START
record 1="a" + str(2); 2=1.5 * 3; 3=g[1][2]; 90=5
yield
)");
    g.bind(14, record_arguments);
    ASSERT_EQ(g.compile_error(), "");
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    EXPECT_TRUE(g.report_codes().empty());
    EXPECT_FALSE(seen.present[0]);
    EXPECT_EQ(seen.value[0], 0);
    EXPECT_TRUE(seen.present[1]);
    EXPECT_EQ(seen.text, "a2");
    EXPECT_DOUBLE_EQ(seen.raw, 4.5);
    EXPECT_EQ(seen.ref.variable, uint32_t(g.var_number("g")));
    EXPECT_EQ(seen.ref.element, 5u);
    EXPECT_EQ(seen.ref.whole, 0);
    // An id beyond the command's definition decodes as a plain number.
    EXPECT_EQ(seen.extra, 5);
    EXPECT_FALSE(arg_present(g.engine(), ArgByNumber(96)));
    EXPECT_FALSE(arg_present(g.engine(), ArgByNumber(-1)));
}

int decode_layer(Engine& e) { return fetch_command_args(e, Arg<"layer">::code) < 0 ? -1 : 0; }

// A step counted at run time stays within its run: three on from draw_param1 is draw_param4, and
// one past draw_param4 is float_attr1's id, which the instruction carries but the step reads as
// absent (a debug build stops there). The script ends with the instruction, so that its
// arguments stay decoded for the checks.
TEST(Arguments, AStepCountedAtRunTimeStaysInItsRun) {
    using Id = Arg<"layer">;
    TestGame g("script 0 a.txt\nlabel SYSTEM_START\nlayer path = \"bg\"; draw_param4 = 7; float_attr1 = 9\n");
    g.bind(Id::code, decode_layer);
    ASSERT_EQ(g.compile_error(), "");
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    const Engine& e = g.engine();
    volatile int steps = 3;  // a count the compiler does not know
    EXPECT_EQ(arg_int(e, Id("draw_param1").in_run(steps)), 7);
    EXPECT_EQ(arg_int(e, Id("float_attr1")), 9);
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(arg_present(e, Id("draw_param4").in_run(steps - 2))), "left its run");
}

TEST(Arguments, OptionsAndArgsOnlyHandlers) {
    TestGame g(R"(
var done int
script 0 a.txt
label SYSTEM_START
option 2=5; 3=0x1FF; 95=7
args52 0=1; 1="x"
args83
store 0=done; 1=1
yield
)");
    ASSERT_EQ(g.compile_error(), "");
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    EXPECT_TRUE(g.report_codes().empty());
    EXPECT_EQ(g.int_var("done"), 1);
    const auto& o = g.engine().script.option_flags;
    EXPECT_EQ(o[0], 1);
    EXPECT_EQ(o[1], 5);
    EXPECT_EQ(o[2], 0xFF);
    EXPECT_EQ(o[94], 7);
}

TEST(Arguments, CommandsNotThereReportClearly) {
    // A command of a part not built yet decodes, reports without ending the game, and the task
    // goes on; an unassigned code is fatal.
    TestGame g("var done int\nscript 0 a.txt\nlabel SYSTEM_START\nlayerop 0=1\nstore 0=done; 1=1\n24\nstore 0=done; 1=2\nyield\n");
    g.bind(2, cmd_not_available);  // whichever parts are built by now
    ASSERT_EQ(g.compile_error(), "");
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{900050, 900050}));
    EXPECT_EQ(g.engine().core.errors.reports[0].fatal, 0);
    EXPECT_EQ(g.engine().core.errors.reports[1].fatal, 1);
    EXPECT_EQ(g.int_var("done"), 1);
}

TEST(Arguments, DamagedRecordsAreRefusedAtLoadOrUse) {
    // Argument id 96 cannot be decoded: the script is refused when loaded.
    TestGame bad_id("script 0 a.txt\nlabel SYSTEM_START\nargs0 96=1\nyield\n");
    EXPECT_NE(bad_id.start_script(), 0);
    EXPECT_EQ(bad_id.report_codes().front(), 104010);
    // Code outside the section of expressions, and an evaluator type outside 1..4.
    TestGame bad_offset("script 0 a.txt\nlabel SYSTEM_START\nargs0 0=1\nyield\n");
    bad_offset.compiled_files()["vtbin\\vtt00000.vbn"][32 + 8 + 8] ^= 0x40;
    ASSERT_EQ(bad_offset.start_script(), 0);
    bad_offset.run_frames(1);
    EXPECT_EQ(bad_offset.report_codes(), (std::vector<int32_t>{900030}));
    TestGame bad_type("script 0 a.txt\nlabel SYSTEM_START\nargs0 0:7=1\nyield\n");
    ASSERT_EQ(bad_type.start_script(), 0);
    bad_type.run_frames(1);
    EXPECT_EQ(bad_type.report_codes(), (std::vector<int32_t>{900030}));
    // A code above 100 runs as unassigned.
    TestGame big_code("script 0 a.txt\nlabel SYSTEM_START\n200\nyield\n");
    ASSERT_EQ(big_code.compile_error(), "");
    ASSERT_EQ(big_code.start_script(), 0);
    big_code.run_frames(1);
    EXPECT_EQ(big_code.report_codes(), (std::vector<int32_t>{900050}));
}

}  // namespace
}  // namespace args_test
}  // namespace vantox
