// Start-up on builder-made games: data files, the start label, script loading and its faults.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "script/data_files.h"
#include "script/scheduler.h"
#include "script/variables.h"
#include "support/test_game.h"

namespace vantox {
namespace start_test {
namespace {

using test::TestGame;

// Globals get their initial values before any frame runs, and each frame runs the start label only
// up to the next yield, so counter goes 7, then 8, then 80 over two frames.
TEST(ScriptStart, RunsTheStartLabelAndCreatesGlobals) {
    TestGame g(R"(
var counter int = 7
var grid int 3 4 = 1
var ratio double = 2.5
var greeting text = "hi" + " there"
script 0 main.txt
label SYSTEM_START
store 0=counter; 1=counter + 1
store 0=grid[2][1]; 1=42
yield
store 0=counter; 1=counter * 10
yield
)");
    ASSERT_EQ(g.compile_error(), "");
    ASSERT_EQ(g.start_script(), 0);
    EXPECT_EQ(g.int_var("counter"), 7);
    EXPECT_EQ(g.text_var("greeting"), "hi there");
    EXPECT_EQ(g.double_var("ratio"), 2.5);
    g.run_frames(1);
    EXPECT_EQ(g.int_var("counter"), 8);
    // grid is 3 by 4 and its last index varies fastest, so grid[2][1] is flat element 9: two rows
    // of 4 before it, plus 1.
    EXPECT_EQ(g.int_var("grid", 9), 42);
    g.run_frames(1);
    EXPECT_EQ(g.int_var("counter"), 80);
    EXPECT_TRUE(g.report_codes().empty());
    // Running off the end of the script ends the task with a report, never past its tables.
    g.run_frames(1);
    EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{900050}));
    EXPECT_TRUE(g.ended());
}

// The start label may follow other lines, and its if= and loop= values become the starting task's
// depths.
TEST(ScriptStart, StartLabelMayLieInsideAScript) {
    TestGame g(R"(
var x int
script 0 a.txt
store 0=x; 1=1
label SYSTEM_START if=2 loop=3
store 0=x; 1=x + 5
yield
)");
    ASSERT_EQ(g.start_script(), 0);
    TaskContext* t = g.task("SYSTEM");
    ASSERT_NE(t, nullptr);
    // ip is 1 because the store before the label is instruction 0; that store never runs, so x
    // ends at 5, not 6.
    EXPECT_EQ(t->ip, 1u);
    EXPECT_EQ(t->if_depth, 2);
    EXPECT_EQ(t->loop_depth, 3);
    g.run_frames(1);
    EXPECT_EQ(g.int_var("x"), 5);
}

TEST(ScriptStart, MissingStartLabelEndsTheStartCleanly) {
    TestGame g("script 0 a.txt\nlabel OTHER\nyield\n");
    // With no SYSTEM_START label, the start fails and makes exactly one report, 108180.
    EXPECT_NE(g.start_script(), 0);
    EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{108180}));
}

TEST(ScriptStart, MissingStartScriptIsReported) {
    TestGame g("script 0 a.txt\nlabel SYSTEM_START\nyield\n");
    // vtt00000.vbn holds script 0 (script 1 lives in vtt00001.vbn), so removing it leaves the
    // start label with no code to load.
    g.compiled_files().erase("vtbin\\vtt00000.vbn");
    EXPECT_NE(g.start_script(), 0);
    EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{104060}));
}

// One damaged-file case: name labels the failures, file is the key in compiled_files, damage edits
// those bytes in place, and code is the first report expected.
struct FileFault {
    const char* name;
    const char* file;
    void (*damage)(std::vector<uint8_t>&);
    int32_t code;
};

TEST(ScriptStart, DamagedDataFilesFailTheStartWithAReport) {
    const FileFault faults[] = {
        {"version 449", "vtbin\\vtt.vbn", [](auto& b) { b[4] = 0xC1; }, 105000},
        {"variable table short", "vtbin\\vtt.vbn", [](auto& b) { b.resize(10); }, 104010},
        {"command list cut", "vtbin\\vtc.vbn", [](auto& b) { b.resize(b.size() - 1); }, 104010},
        {"command count huge", "vtbin\\vtc.vbn", [](auto& b) { b[11] = 0x7F; }, 104010},
        {"script number past list", "vtbin\\vtt_list.vbn", [](auto& b) { b[12] = 5; }, 901030},
        {"script name past end", "vtbin\\vtt_list.vbn", [](auto& b) { b[16] = 0xFF; }, 104010},
        {"label count huge", "vtbin\\vtl.vbn", [](auto& b) { b[10] = 0x10; }, 104010},
        {"label in unknown script", "vtbin\\vtl.vbn", [](auto& b) { b[b.size() - 4] = 9; }, 104010},
        {"label depth 64", "vtbin\\vtl.vbn", [](auto& b) { b[b.size() - 2] = 64; }, 104010},
        {"definitions cut", "vtbin\\vtv.vbn", [](auto& b) { b.resize(b.size() - 3); }, 104010},
        {"nine dimensions", "vtbin\\vtv.vbn", [](auto& b) { b[10 + 6] = 9; }, 900070},
        {"definition past the table", "vtbin\\vtv.vbn", [](auto& b) { b[10 + 4] = 0x30; }, 900070},
        {"header only script", "vtbin\\vtt00000.vbn", [](auto& b) { b.resize(32); }, 104010},
        {"section past the end", "vtbin\\vtt00000.vbn", [](auto& b) { b[20] = 0xFF; }, 104010},
        {"instruction count past sections", "vtbin\\vtt00000.vbn", [](auto& b) { b[8] = 50; }, 104010},
    };
    for (const FileFault& f : faults) {
        // Each case compiles a fresh game, so only the one file named by the case is damaged.
        TestGame g("var v int 2\nscript 0 a.txt\nlabel SYSTEM_START\nstore 0=v[1]; 1=3\nyield\n");
        ASSERT_EQ(g.compile_error(), "");
        ASSERT_TRUE(g.compiled_files().count(f.file)) << f.name;
        f.damage(g.compiled_files()[f.file]);
        EXPECT_NE(g.start_script(), 0) << f.name;
        std::vector<int32_t> codes = g.report_codes();
        EXPECT_FALSE(codes.empty()) << f.name;
        // Checked first because front() on an empty vector would be undefined; an empty list
        // already fails the line above. Only the first report is compared, so any later ones don't
        // matter.
        if (!codes.empty()) {
            EXPECT_EQ(codes.front(), f.code) << f.name;
        }
    }
}

TEST(ScriptStart, LabelBucketZeroIsAlwaysZero) {
    TestGame g("script 0 a.txt\nlabel SYSTEM_START\nyield\n");
    auto& vtl = g.compiled_files()["vtbin\\vtl.vbn"];
    // Bucket 0 is written as 7 in the file, yet it loads as 0, and lookups still find SYSTEM_START
    // as label 0 and give -1 for an unknown name.
    vtl[12] = 7;  // bucket 0
    ASSERT_EQ(g.start_script(), 0);
    EXPECT_EQ(g.engine().script.label_buckets[0], 0u);
    EXPECT_EQ(find_label(g.engine(), "SYSTEM_START"), 0);
    EXPECT_EQ(find_label(g.engine(), "NONE"), -1);
}

TEST(ScriptStart, FailedLoadLeavesNoRecordThatLaterClaimsSuccess) {
    TestGame g("script 0 a.txt\nlabel SYSTEM_START\nyield\nscript 1 b.txt\nyield\n");
    auto& file = g.compiled_files()["vtbin\\vtt00001.vbn"];
    file[20] = 0xFF;  // section 3 past the end
    // The start loads only script 0, so damage in script 1's file does not stop it.
    ASSERT_EQ(g.start_script(), 0);
    EXPECT_EQ(load_script(g.engine(), 1), -1);
    // A second load fails again instead of reading back a success recorded by the first try, and
    // the table slot stays empty.
    EXPECT_EQ(load_script(g.engine(), 1), -1);
    EXPECT_EQ(g.engine().script.script_table[1], nullptr);
    EXPECT_EQ(load_script(g.engine(), 7), -1);  // outside the list
    TaskContext t;
    EXPECT_EQ(switch_task_script(g.engine(), t, 1), -1);
    // Switching a task to a script that will not load fails without pointing the task's dispatch
    // at it.
    EXPECT_EQ(t.dispatch_pair[0], nullptr);
}

}  // namespace
}  // namespace start_test
}  // namespace vantox

namespace vantox {
namespace start_test {
namespace {

// The movie decoder loads ahead only for a game that plays movies: known as its scripts load.
TEST(ScriptStart, NotesALoadedScriptThatPlaysMovies) {
    TestGame g(R"(
script 0 a.txt
label SYSTEM_START
yield
script 1 b.txt
yield
movie file = "op.mpg"; play = 1
)");
    ASSERT_EQ(g.compile_error(), "");
    ASSERT_EQ(g.start_script(), 0);
    // Only script 0 is loaded at this point, and the movie command lives in script 1, so the flag
    // is still 0.
    EXPECT_EQ(g.engine().script.movie_command_loaded, 0);
    ASSERT_EQ(load_script(g.engine(), 1), 0);
    EXPECT_EQ(g.engine().script.movie_command_loaded, 1);
}

TEST(ScriptStart, ScriptReportsNameTheFileAndLine) {
    test::TestGame g("var g int 2\nscript 0 main.txt\nlabel SYSTEM_START\nstore 0=g[0]; 1=1\n\nstore 0=g[5]; 1=1\nyield\n");
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    // Index 5 is past the two elements of g, so the second store reports 107010, while g[0] stores
    // without a report.
    ASSERT_EQ(g.report_codes(), (std::vector<int32_t>{107010}));
    const ErrorState& s = g.engine().core.errors;
    EXPECT_TRUE(s.error_has_location);
    EXPECT_EQ(s.error_script_name, "main.txt");
    EXPECT_EQ(s.error_line, 11);  // the harness's probe commands take the first five lines
}

// Core learns the script position from the application: a report made before that connection
// exists is a plain one, without a header, and is still kept and shown.
TEST(ScriptStart, ScriptReportsWithoutTheHooksHaveNoHeader) {
    test::TestGame g("var g int 2\nscript 0 main.txt\nlabel SYSTEM_START\nstore 0=g[5]; 1=1\nyield\n");
    ASSERT_EQ(g.start_script(), 0);
    ErrorState& s = g.engine().core.errors;
    // Emptying the hooks cuts the error state off from the script position the application
    // supplies.
    s.hooks = {};
    g.run_frames(1);
    ASSERT_EQ(g.report_codes(), (std::vector<int32_t>{107010}));
    EXPECT_FALSE(s.error_has_location);
    EXPECT_EQ(s.error_script_name, "");
    // Without a position the report's text is the plain text for its code, and that same text is
    // what the single error dialog shows.
    EXPECT_EQ(s.reports[0].text, get_error_text(g.engine(), 107010));
    ASSERT_EQ(g.dialogs().error_dialogs.size(), 1u);
    EXPECT_EQ(g.dialogs().error_dialogs[0].text, s.reports[0].text);
}

}  // namespace
}  // namespace start_test
}  // namespace vantox
