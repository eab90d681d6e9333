// Variables: element accessors, element counts, type mismatches, script variables and the
// system variables.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless_platform.h"
#include "script/data_files.h"
#include "script/variables.h"
#include "support/test_game.h"

namespace vantox {
namespace variables_test {
namespace {

using test::TestGame;

struct VariableFixture : ::testing::Test {
    TestGame g{R"(
var m int 3 4 = 1
var d double 2
var t text 2 = "ab"
var s int
script 0 a.txt
local mine int = 9
label SYSTEM_START
yield
script 1 b.txt
local theirs int = 5
yield
)"};
    Engine& e = g.engine();
    int32_t m = 0, d = 0, t = 0, s = 0;
    void SetUp() override {
        ASSERT_EQ(g.compile_error(), "");
        ASSERT_EQ(g.start_script(), 0);
        m = g.var_number("m"), d = g.var_number("d"), t = g.var_number("t"), s = g.var_number("s");
    }
};

TEST_F(VariableFixture, ElementsAndRanges) {
    VariableRecord* r = variable_record(e, m);
    EXPECT_EQ(r->element_count, 12);
    EXPECT_EQ(store_int_element(e, m, 9, 77), 0);
    EXPECT_EQ(get_int_element(e, m, 9), 77);
    EXPECT_EQ(get_int_element(e, m, 12), 0);
    EXPECT_EQ(get_float_element(e, d, 2), 0.0);
    EXPECT_EQ(get_string_element(e, t, 2), nullptr);
    EXPECT_EQ(get_string_element(e, t, -1), nullptr);
    EXPECT_EQ(store_int_element(e, m, 12, 1), -1);
    EXPECT_EQ(store_float_element(e, m, 0, 2.9), 0);
    EXPECT_EQ(get_int_element(e, m, 0), 2);
    EXPECT_EQ(store_float_element(e, m, 0, -2.9), 0);
    EXPECT_EQ(get_int_element(e, m, 0), -2);
    EXPECT_EQ(store_int_element(e, d, 1, 3), 0);
    EXPECT_EQ(get_float_element(e, d, 1), 3.0);
    EXPECT_EQ(*get_string_element(e, t, 1), "ab");
    std::string big(70000, 'q');
    EXPECT_EQ(store_string_element(e, t, 0, big), 0);
    EXPECT_EQ(store_string_element(e, t, 0, big + "r"), 0);
    EXPECT_EQ(get_string_element(e, t, 0)->size(), 70001u);
    // A text stored from a part of the element itself.
    const std::string* cur = get_string_element(e, t, 0);
    EXPECT_EQ(store_string_element(e, t, 0, std::string_view(*cur).substr(69990)), 0);
    EXPECT_EQ(*get_string_element(e, t, 0), "qqqqqqqqqqr");
    EXPECT_TRUE(g.report_codes().empty());
}

TEST_F(VariableFixture, TypeMismatchesReport) {
    EXPECT_EQ(store_int_element(e, t, 0, 1), -1);
    EXPECT_EQ(store_string_element(e, m, 0, "x"), -1);
    EXPECT_EQ(store_float_element(e, 5000, 0, 1.0), -1);  // outside the table
    EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{101140, 101140, 101140}));
}

TEST_F(VariableFixture, ElementCountsAndResizing) {
    VariableRecord* r = variable_record(e, s);
    struct Dims {
        std::vector<uint32_t> dims;
        int32_t code;
    };
    const Dims cases[] = {
        {{2000, 2000}, 0},      {{2000, 2001}, 101100},  {{0}, 101110},
        {{uint32_t(-2), uint32_t(-2)}, 101110},  {{65536, 65536, 65536}, 101100},
    };
    for (const Dims& c : cases) {
        r->dim_count = int8_t(c.dims.size());
        r->dims.fill(0);
        for (size_t k = 0; k < c.dims.size(); ++k) r->dims[k] = c.dims[k];
        size_t before = g.report_codes().size();
        int rc = alloc_int_variable(e, s, 3);
        EXPECT_EQ(rc, c.code ? -1 : 0);
        if (c.code) {
            EXPECT_EQ(g.report_codes().back(), c.code);
        } else {
            EXPECT_EQ(g.report_codes().size(), before);
        }
    }
    r->dim_count = 1;
    r->dims = {3};
    ASSERT_EQ(alloc_int_variable(e, s, 4), 0);
    EXPECT_EQ(resize_1d_array(e, s, 5), 0);
    EXPECT_EQ(get_int_element(e, s, 2), 4);
    EXPECT_EQ(get_int_element(e, s, 4), 0);
    EXPECT_EQ(resize_1d_array(e, s, 0), -1);
    EXPECT_EQ(resize_1d_array(e, s, 4000001), -1);
    EXPECT_EQ(variable_record(e, s)->element_count, 5);
    EXPECT_EQ(resize_1d_array(e, t, 1), 0);
    EXPECT_EQ(*get_string_element(e, t, 0), "ab");
}

TEST_F(VariableFixture, ScriptVariablesAreMadeWhenTheirScriptLoads) {
    EXPECT_EQ(g.int_var("0:mine"), 9);
    EXPECT_EQ(g.int_var("1:theirs"), 0);
    EXPECT_EQ(load_script(e, 1), 0);
    EXPECT_EQ(g.int_var("1:theirs"), 5);
    store_int_element(e, g.var_number("1:theirs"), 0, 6);
    EXPECT_EQ(load_script(e, 1), 0);  // loaded once: not made again
    EXPECT_EQ(g.int_var("1:theirs"), 6);
}

// The definition file's variables are weighed before they are made: a file asking for more than
// the cap is refused with the out-of-memory report instead of being allocated.
TEST(VariableDefinitions, FilesAskingForTooMuchMemoryAreRefused) {
    std::string many_numbers, long_text = "var t text 2000 2000 = \"" + std::string(200, 'x') + "\"\n";
    for (int k = 0; k < 17; ++k) many_numbers += "var n" + std::to_string(k) + " int 2000 2000\n";
    struct Case {
        std::string vars;
        std::vector<int32_t> reports;
    };
    const Case cases[] = {
        {many_numbers, {100010}},                       // 17 arrays of 4,000,000 numbers
        {long_text, {100010}},                          // each element a copy of the text
        {"var t text 500 2000 = \"xy\"\n", {}},         // a short text
        {"var a int 2000 2000\nvar b double 500 2000\n", {}},
    };
    for (const Case& c : cases) {
        TestGame g(c.vars + "script 0 a.txt\nlabel SYSTEM_START\nyield\n");
        ASSERT_EQ(g.compile_error(), "");
        EXPECT_EQ(g.start_script() != 0, !c.reports.empty()) << c.vars.substr(0, 40);
        EXPECT_EQ(g.report_codes(), c.reports) << c.vars.substr(0, 40);
    }
}

// The date and time come from the platform's clock, which a test sets; an engine without one
// reads zeros, never the host's clock.
TEST_F(VariableFixture, LocalTimeComesFromThePlatformClockOnly) {
    HeadlessClock& clock = g.clock();
    clock.time_of_day = {2027, 3, 4, 10, 11, 12, 345, 4};
    e.core.start_time[0] = 0;
    record_start_time(e);
    clock.time_of_day = {2028, 5, 6, 7, 8, 9, 10, 6};
    const int64_t want[17] = {2028, 5, 6, 6, 7, 8, 9, 10, 2027, 3, 4, 4, 10, 11, 12, 345, 0};
    for (int64_t k = 0; k < 17; ++k) EXPECT_EQ(get_sysvar_int(e, 0, k), want[k]) << k;
    e.platform.clock = nullptr;
    for (int64_t k = 0; k < 8; ++k) EXPECT_EQ(get_sysvar_int(e, 0, k), 0) << k;
    e.platform.clock = &clock;
}

TEST_F(VariableFixture, SystemVariables) {
    ScriptState& st = e.script;
    TaskContext* task = g.task("SYSTEM");
    st.current_task = task;
    st.current_task_node = find_child_of_kind(st.task_tree_root.get(), "SYSTEM", kFindLeaf);
    task->loop_depth = 2;
    task->loop_counter[2] = 17;
    task->call_depth = 1;
    call_values_at(*task, 1).call_ints[3] = 33;
    call_values_at(*task, 1).call_doubles[3] = 0.5;
    call_values_at(*task, 1).call_strings[3] = "p3";
    task->start_ints[10] = 44;
    task->start_strings[2] = "s2";
    g.clock().set_now(1000);
    st.timer_start[1] = 400;
    st.timer_running[2] = 0;
    st.timer_stop[2] = 900;
    st.timer_start[2] = 950;  // stopped before it started: wraps as unsigned 32 bits
    st.key_code_map[5] = 77;
    e.core.desktop_width = 1920;
    e.core.argument_count = 2;
    e.core.arguments[1] = "/x";
    struct IntCase {
        int32_t n;
        int64_t e;
        int64_t v;
    };
    const IntCase ints[] = {
        {1, 0, 1000}, {1, 1, 600}, {1, 2, 0xFFFFFFCE}, {1, 5, 0}, {32, 0, 17}, {33, 0, 999},
        {34, 3, 33}, {34, 11, 0}, {34, -1, 0}, {42, 10, 44}, {60, 0, 450}, {74, 0, 2},
        {368, 0, 77}, {63, 0, 1920}, {13, 0, 2}, {491, 1, 292}, {494, 0, 259}, {495, 33, 297}, {496, 0, 0}, {92, 5, 0},
    };
    for (const IntCase& c : ints) EXPECT_EQ(get_sysvar_int(e, c.n, c.e), c.v) << c.n << "[" << c.e << "]";
    EXPECT_DOUBLE_EQ(get_sysvar_double(e, 10, 0), 3.141592653589793);
    EXPECT_DOUBLE_EQ(get_sysvar_double(e, 35, 3), 0.5);
    EXPECT_DOUBLE_EQ(get_sysvar_double(e, 35, 12), 0.0);
    std::string out;
    const std::pair<int32_t, int64_t> texts[] = {{36, 3}, {44, 2}, {73, 0}, {75, 66}, {76, 0}, {77, 0}, {78, 0}, {79, 0}, {57, 0}, {12, 1}, {12, 9}};
    const char* want[] = {"p3", "s2", "SYSTEM", "B", "W0", "S0", "", "M0", "save\\", "/x", ""};
    for (size_t k = 0; k < std::size(texts); ++k) {
        get_sysvar_string(e, texts[k].first, texts[k].second, out);
        EXPECT_EQ(out, want[k]) << texts[k].first;
    }
    EXPECT_TRUE(g.report_codes().empty());
    // Writes: folders (cut to 255 bytes), accepted numbers, ignored doubles, refused others.
    EXPECT_EQ(set_sysvar_string(e, 76, 0, "W1/bg"), 0);
    EXPECT_EQ(st.layer_folder, "W1/bg");
    EXPECT_EQ(set_sysvar_string(e, 79, 0, std::string(300, 'm')), 0);
    EXPECT_EQ(st.menu_folder.size(), 255u);
    EXPECT_EQ(set_sysvar_int(e, 93, 0, 4), 0);
    EXPECT_EQ(set_sysvar_int(e, 92, 1, 4), 0);
    EXPECT_TRUE(g.report_codes().empty());
    EXPECT_EQ(set_sysvar_int(e, 33, 0, 4), -1);
    EXPECT_EQ(set_sysvar_int(e, 92, 0, 4), -1);
    EXPECT_EQ(set_sysvar_string(e, 77, 0, "x"), -1);
    get_sysvar_string(e, 14, 0, out);  // no dropped files
    EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{101150, 101150, 101150, 107010}));
    // Task values with no task running read as nothing.
    st.current_task = nullptr;
    st.current_task_node = nullptr;
    EXPECT_EQ(get_sysvar_int(e, 34, 3), 0);
    get_sysvar_string(e, 73, 0, out);
    EXPECT_EQ(out, "");
}

// An engine the application has not connected (no script hooks) runs its tasks and reads its
// variables without the subsystems above: the window and input variables read 0 and refuse
// writes, no file is dropped, the message buffers read empty.
TEST_F(VariableFixture, WithoutTheScriptHooksTheVariablesAboveTheMachineAreEmpty) {
    e.script.hooks = {};
    e.script.key_code_map[5] = 77;
    EXPECT_EQ(g.run_frames(1), 1);
    EXPECT_EQ(get_sysvar_int(e, 368, 0), 0);
    std::string out = "x";
    EXPECT_EQ(set_sysvar_string(e, 70, 0, "kept nowhere"), 0);
    get_sysvar_string(e, 70, 0, out);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(g.report_codes().empty());
    EXPECT_EQ(set_sysvar_int(e, 93, 0, 4), -1);
    get_sysvar_string(e, 14, 0, out);
    EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{101150, 107010}));
}

// The memory status is the machine's at each read: total and available bytes and the share in
// use in whole percent; a machine that reports nothing reads zeros.
TEST_F(VariableFixture, MemoryStatusIsReadAtEachRead) {
    MachineFacts& facts = g.platform().process.facts;
    struct Case {
        uint64_t total, avail;
        int64_t load;
    };
    const Case cases[] = {
        {uint64_t(16) << 30, uint64_t(4) << 30, 75},
        {uint64_t(8) << 30, (uint64_t(8) << 30) / 3, 66},  // truncated, not rounded
        {1000, 1000, 0},
        {1000, 2000, 0},  // more available than installed reads as none in use
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        facts.mem_total_bytes = c.total;
        facts.mem_avail_bytes = c.avail;
        EXPECT_EQ(get_sysvar_int(e, 5, 0), int64_t(c.total));
        EXPECT_EQ(get_sysvar_int(e, 6, 0), c.load);
        EXPECT_EQ(get_sysvar_int(e, 7, 0), int64_t(c.avail));
    }
}

}  // namespace
}  // namespace variables_test
}  // namespace vantox
