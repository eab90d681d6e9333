// The math command, the random generator, the variable operations and the variable
// information command.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "script/machine_commands.h"
#include "script/variables.h"
#include "support/test_game.h"

namespace vantox {
namespace commands_vars_test {
namespace {

using test::TestGame;

// Keeps a test game together with the headless dialogs it sends message boxes to, so the boxes
// outlive the run and can be counted; the arrow reaches the game itself.
struct Game {
    std::unique_ptr<TestGame> g;
    HeadlessDialogs dialogs;
    TestGame* operator->() { return g.get(); }
};

// Runs lines once in SYSTEM with a known random seed; message boxes are kept in dialogs.
std::unique_ptr<Game> run_seeded(const std::string& vars, const std::string& lines) {
    auto game = std::make_unique<Game>();
    game->g = std::make_unique<TestGame>(vars + "\nscript 0 main.txt\nlabel SYSTEM_START\n" + lines +
                                            "\nlabel IDLE\nyield\ngoto 0 = \"IDLE\"\n");
    TestGame& g = *game->g;
    EXPECT_EQ(g.compile_error(), "");
    // Must be set before the first frame, since the lines under test run in that frame.
    g.engine().platform.dialogs = &game->dialogs;
    EXPECT_EQ(g.start_script(), 0);
    // A fixed seed makes every random result below repeatable; seeding after start_script leaves
    // the first draw for the lines under test.
    seed_random(g.engine(), 5489);
    // One frame is enough: the lines run before the IDLE loop yields.
    g.run_frames(1);
    return game;
}

TEST(Math, FunctionsOnTable) {
    struct Case {
        const char* line;
        double expected;
    };
    // r starts at 42.0, so a line that changes nothing leaves 42.0. When two selectors are given,
    // the lower-numbered one is used: 4 with 21 still gives the sine.
    const Case cases[] = {
        {"math 0 = r; 1 = 0.5; 4 = 1", std::sin(0.5)},
        {"math 0 = r; 1 = 0.5; 4 = 1; 21 = 1", std::sin(0.5)},  // only the first selector
        {"math 0 = r; 1 = 1; 7 = 1", std::cos(1.0)},
        {"math 0 = r; 1 = 0.5; 10 = 1", std::tan(0.5)},
        {"math 0 = r; 1 = 0.5; 5 = 1", std::asin(0.5)},
        {"math 0 = r; 1 = 0.5; 8 = 1", std::acos(0.5)},
        {"math 0 = r; 1 = 0.5; 6 = 1", std::sinh(0.5)},
        {"math 0 = r; 1 = 0.5; 9 = 1", std::cosh(0.5)},
        {"math 0 = r; 1 = 0.5; 13 = 1", std::tanh(0.5)},
        {"math 0 = r; 1 = 0.5; 11 = 1", std::atan(0.5)},
        {"math 0 = r; 1 = 1.0; 2 = -1.0; 12 = 1", std::atan2(1.0, -1.0)},
        {"math 0 = r; 1 = 2.25; 14 = 1", 1.5},
        {"math 0 = r; 1 = -2.5; 15 = 1", 2.5},
        {"math 0 = r; 1 = 1.0; 16 = 1", std::exp(1.0)},
        {"math 0 = r; 1 = 10.0; 17 = 1", std::log(10.0)},
        {"math 0 = r; 1 = 1000.0; 18 = 1", 3.0},
        {"math 0 = r; 1 = 2.0; 2 = 10; 19 = 1", 1024.0},
        // Sine and cosine take their operand with double arithmetic whatever its type; the
        // others use the operand's own evaluator (an integer expression divides as integers).
        {"math 0 = r; 1 = 7 / 2; 4 = 1", std::sin(3.5)},
        {"math 0 = r; 1 = 7 / 2; 14 = 1", std::sqrt(3.0)},
        {"math 0 = r; 1 = 0.5", 42.0},  // no selector: nothing happens
    };
    for (const Case& c : cases) {
        auto game = run_seeded("var r double = 42.0", c.line);
        EXPECT_DOUBLE_EQ((*game)->double_var("r"), c.expected) << c.line;
        EXPECT_TRUE((*game)->report_codes().empty()) << c.line;
    }
    // Selector 14 on -1.0 leaves NaN in r.
    auto game = run_seeded("var r double", "math 0 = r; 1 = -1.0; 14 = 1");
    EXPECT_TRUE(std::isnan((*game)->double_var("r")));
}

TEST(Math, IntegerResultsRandomAndCrc) {
    struct Case {
        const char* line;
        int64_t expected;
    };
    // Selector 20 draws between the two bounds in either order: for 10 and 5, the low bound 5 plus
    // 3499211612 mod 6 = 2 gives 7. When the span is wider than a 32-bit draw, as for the full
    // 64-bit range or 0 to INT64_MAX, the draw is added to the low bound unchanged.
    const Case cases[] = {
        {"math 0 = r; 1 = -7; 15 = 1", 7},
        {"math 0 = r; 1 = -9223372036854775807 - 1; 15 = 1", INT64_MIN},
        // The first MT19937 number from seed 5489 is 3499211612; 3499211612 mod 6 = 2.
        {"math 0 = r; 1 = 10; 2 = 5; 20 = 1", 7},
        {"math 0 = r; 1 = 5; 2 = 10; 20 = 1", 7},
        {"math 0 = r; 1 = 3; 2 = 3; 20 = 1", 3},
        {"math 0 = r; 1 = -9223372036854775807 - 1; 2 = 9223372036854775807; 20 = 1",
         INT64_MIN + 3499211612LL},
        {"math 0 = r; 1 = 0; 2 = 9223372036854775807; 20 = 1", 3499211612LL},
        {"math 0 = r; 3 = \"abc\"; 21 = 1", 891568578},
        {"math 0 = r; 3 = \"\"; 21 = 1", 0},
        {"math 0 = r; 20 = 1", 99},  // no operands: nothing
        {"math 1 = 2; 2 = 1; 20 = 1", 99},  // no result: nothing
    };
    // r starts at 99, so the cases with no operands or no result show that nothing is stored.
    for (const Case& c : cases) {
        auto game = run_seeded("var r int = 99", c.line);
        EXPECT_EQ((*game)->int_var("r"), c.expected) << c.line;
        EXPECT_TRUE((*game)->report_codes().empty()) << c.line;
    }
    // The CRC-32 of a text beyond the signed 32-bit range is stored as its unsigned value.
    auto game = run_seeded("var r int", "math 0 = r; 3 = \"The quick brown fox jumps over the lazy dog\"; 21 = 1");
    // 0x414FA339 lies above INT32_MAX and must come back positive, not sign-extended.
    EXPECT_EQ((*game)->int_var("r"), 0x414FA339);
    game = run_seeded("var r int", "math 0 = r; 3 = \"123456789\"; 21 = 1");
    EXPECT_EQ((*game)->int_var("r"), 0xCBF43926);
}

TEST(Math, GeneratorIsTheStandardMt19937) {
    TestGame g("script 0 m.txt\nlabel SYSTEM_START\nyield\n");
    seed_random(g.engine(), 5489);
    uint32_t last = 0;
    for (int k = 0; k < 10000; ++k) last = generate_random_u32(g.engine());
    // The 10000th output from seed 5489 must be 4123659995, the value std::mt19937 gives from its
    // default seed.
    EXPECT_EQ(last, 4123659995u);
}

TEST(VariableOps, ConvertTextAndNumbers) {
    struct Case {
        const char* vars;
        const char* line;
        const char* expect_text;  // the text of t, or null
        int64_t expect_int;       // i
        double expect_double;     // d
        int32_t code;
    };
    // i starts at 99 and d at 0, so an untouched result keeps those values. "1.5" read into an int
    // gives 1 and "12abc" gives 12, so reading stops at the first character that does not fit; a
    // leading sign or space is refused with 108210 and the target kept. Converting between two
    // variables of the same type reports 108200.
    const Case cases[] = {
        {"var s text = \"12\"", "varop 0 = s; 1 = i; 6 = 1", nullptr, 12, 0, 0},
        {"var s text = \"1.5\"", "varop 0 = s; 1 = d; 6 = 1", nullptr, 99, 1.5, 0},
        {"var s text = \"1.5\"", "varop 0 = s; 1 = i; 6 = 1", nullptr, 1, 0, 0},
        {"var s text = \"-3\"", "varop 0 = s; 1 = i; 6 = 1", nullptr, 99, 0, 108210},
        {"var s text = \" 3\"", "varop 0 = s; 1 = i; 6 = 1", nullptr, 99, 0, 108210},
        {"var s text = \"\x82\x50\"", "varop 0 = s; 1 = i; 6 = 1", nullptr, 99, 0, 108210},
        {"var s text = \"\"", "varop 0 = s; 1 = i; 6 = 1", nullptr, 0, 0, 0},
        {"var s text = \"12abc\"", "varop 0 = s; 1 = i; 6 = 1", nullptr, 12, 0, 0},
        {"var s text = \"2.5e2x\"", "varop 0 = s; 1 = d; 6 = 1", nullptr, 99, 250.0, 0},
        {"var s int = -5", "varop 0 = s; 1 = t; 6 = 1", "-5", 99, 0, 0},
        {"var s double = 1.5", "varop 0 = s; 1 = t; 6 = 1", "1.500000", 99, 0, 0},
        {"var s int = 5", "varop 0 = s; 1 = i; 6 = 1", nullptr, 99, 0, 108200},
        {"var s text = \"a\"", "varop 0 = s; 1 = t; 6 = 1", "x", 99, 0, 108200},
        {"var s int = 5", "varop 0 = s; 6 = 1", "x", 99, 0, 0},  // nowhere to put it
    };
    for (const Case& c : cases) {
        auto game = run_seeded(std::string(c.vars) + "\nvar t text = \"x\"\nvar i int = 99\nvar d double", c.line);
        TestGame& g = *game->g;
        // A case with a code must raise exactly that one report and no other.
        if (c.code) {
            EXPECT_EQ(g.report_codes(), std::vector<int32_t>{c.code}) << c.line << " " << c.vars;
        } else {
            EXPECT_TRUE(g.report_codes().empty()) << c.line << " " << c.vars;
        }
        if (c.expect_text) {
            EXPECT_EQ(g.text_var("t"), c.expect_text) << c.line << " " << c.vars;
        }
        // Both numeric results are checked in every case, which shows that a conversion writes no
        // variable but its own result.
        EXPECT_EQ(g.int_var("i"), c.expect_int) << c.line << " " << c.vars;
        EXPECT_EQ(g.double_var("d"), c.expect_double) << c.line << " " << c.vars;
    }
    // The largest double is written whole.
    auto game = run_seeded("var s double\nvar t text", "varop 0 = s; 1 = t; 6 = 1");
    TestGame& g = *game->g;
    // The value is stored straight into s, and the varop line is then run again on it.
    store_float_element(g.engine(), g.var_number("s"), 0, 1.7976931348623157e308);
    // Putting SYSTEM's position back to 0 makes the next frame run the varop line again, now on
    // the stored value.
    g.task("SYSTEM")->ip = 0;
    g.run_frames(1);
    // DBL_MAX has 309 digits before the point; with the point and six decimals, as in "1.500000",
    // that makes 316 characters.
    EXPECT_EQ(g.text_var("t").size(), 316u);
}

TEST(VariableOps, SubstringAndDeleteWalkCharacters) {
    struct Case {
        const char* source;
        const char* line;
        const char* result;  // r afterwards (s when the line has no result)
        int32_t code;
    };
    // r starts as "-", so a refused line leaves r unchanged. Selector 3 copies a substring, 2
    // deletes one, 4 is the 1-based start and 5 the length in characters: start 2, length 3 gives
    // "bcd"; start 4, length 3 runs past the end and is refused with 120020, while start 2, length
    // 4 ends on the last character and succeeds. A start of -3 with length 2 gives "ab", the same
    // as start 1.
    const Case cases[] = {
        {"abcde", "varop 0 = s; 1 = r; 3 = 1; 4 = 2; 5 = 3", "bcd", 0},
        {"abcde", "varop 0 = s; 1 = r; 3 = 1; 4 = 5; 5 = 1", "e", 0},
        {"abcde", "varop 0 = s; 1 = r; 3 = 1; 4 = 6; 5 = 1", "-", 120010},
        {"abcde", "varop 0 = s; 1 = r; 3 = 1; 4 = 4; 5 = 3", "-", 120020},
        {"abcde", "varop 0 = s; 1 = r; 3 = 1; 4 = 2; 5 = 0", "", 0},
        {"", "varop 0 = s; 1 = r; 3 = 1; 4 = 2", "-", 120010},
        {"", "varop 0 = s; 1 = r; 3 = 1; 4 = 1; 5 = 0", "", 0},
        {"", "varop 0 = s; 1 = r; 2 = 1; 4 = 1; 5 = 1", "-", 120120},
        {"abcde", "varop 0 = s; 1 = r; 3 = 1; 4 = -3; 5 = 2", "ab", 0},
        {"abcde", "varop 0 = s; 1 = r; 3 = 1; 4 = 2; 5 = 4", "bcde", 0},
        {"abcde", "varop 0 = s; 1 = r; 2 = 1; 4 = 2; 5 = 2", "ade", 0},
        {"abcde", "varop 0 = s; 1 = r; 2 = 1; 4 = 9; 5 = 2", "-", 120110},
        {"abcde", "varop 0 = s; 1 = r; 2 = 1; 4 = 5; 5 = 2", "-", 120120},
        {"abcde", "varop 0 = s; 3 = 1; 4 = 3", "", 0},
        // Two-byte characters count as one; a lone lead byte at the end stands alone.
        {"a\x82\xA0\x82\xA2z", "varop 0 = s; 1 = r; 3 = 1; 4 = 2; 5 = 2", "\x82\xA0\x82\xA2", 0},
        {"a\x82\xA0\x82\xA2z", "varop 0 = s; 1 = r; 2 = 1; 4 = 3; 5 = 1", "a\x82\xA0z", 0},
    };
    for (const Case& c : cases) {
        auto game = run_seeded(std::string("var s text = \"") + c.source + "\"\nvar r text = \"-\"", c.line);
        TestGame& g = *game->g;
        // Lines without 1 = r write their result back into s, so s holds the outcome.
        bool to_self = std::string(c.line).find("1 = r") == std::string::npos;
        if (c.code) EXPECT_EQ(g.report_codes(), std::vector<int32_t>{c.code}) << c.line;
        else EXPECT_TRUE(g.report_codes().empty()) << c.line;
        EXPECT_EQ(g.text_var(to_self ? "s" : "r"), c.result) << c.line << " on " << c.source;
    }
    // A lone lead byte at the end stands alone: the walk never steps past the text.
    TestGame g(R"(
var s text
var r text
script 0 main.txt
label SYSTEM_START
varop 0 = s; 1 = r; 3 = 1; 4 = 3; 5 = 1
varop 0 = s; 2 = 1; 4 = 3; 5 = 2
)");
    ASSERT_EQ(g.start_script(), 0);
    // Stored directly so that the text ends in a lone lead byte.
    store_string_element(g.engine(), g.var_number("s"), 0, "ab\x82");
    g.run_frames(1);
    // Start 3, length 1 copies that single byte, and the delete of two characters from 3 is
    // refused with 120120 because only one character is left there.
    EXPECT_EQ(g.text_var("r"), "\x82");
    EXPECT_EQ(g.report_codes(), std::vector<int32_t>{120120});
    // A substring of an int variable is refused with 108220.
    auto game = run_seeded("var n int = 3\nvar r text", "varop 0 = n; 1 = r; 3 = 1; 4 = 1");
    EXPECT_EQ((*game)->report_codes(), std::vector<int32_t>{108220});
}

TEST(VariableOps, WidthAndCase) {
    struct Case {
        const char* source;
        const char* line;
        const char* result;
    };
    // Selectors 7 and 8 change letter case, as "abC" turning into "ABC" and "abc" shows; two-byte
    // characters in the same texts are converted too, while 9 and 10 change width.
    const Case cases[] = {
        {"aZ1 !~", "varop 0 = s; 1 = r; 9 = 1", "\x82\x81\x82\x79\x82\x50\x81\x40\x81\x49\x81\x60"},
        {"\xB1\xDE\xA1", "varop 0 = s; 1 = r; 9 = 1", "\x83\x41\x81\x4A\x81\x42"},
        {"\x82\x81\x82\x79\x82\x50\x81\x40\x83\x41\x83\x4B", "varop 0 = s; 1 = r; 10 = 1", "aZ1 \xB1\x83\x4B"},
        {"abC\x82\x81\x82\x60\x83\xBF\x84\x70\x84\x80", "varop 0 = s; 1 = r; 7 = 1",
         "ABC\x82\x60\x82\x60\x83\x9F\x84\x40\x84\x4F"},
        {"abC\x82\x81\x82\x60\x83\x9F\x84\x40\x84\x4F", "varop 0 = s; 1 = r; 8 = 1",
         "abc\x82\x81\x82\x81\x83\xBF\x84\x70\x84\x80"},
        // From the same source, several conversions leave the last one's output.
        {"ab", "varop 0 = s; 1 = r; 9 = 1; 7 = 1", "AB"},
        {"ab", "varop 0 = s; 1 = s; 9 = 1; 7 = 1", "\x82\x60\x82\x61"},
        {"\x82\xA0", "varop 0 = s; 1 = r; 10 = 1; 7 = 1", "\x82\xA0"},
    };
    for (const Case& c : cases) {
        auto game = run_seeded(std::string("var s text = \"") + c.source + "\"\nvar r text", c.line);
        TestGame& g = *game->g;
        EXPECT_TRUE(g.report_codes().empty()) << c.line;
        // When s is also named as the result, the conversions write into s itself, so the same
        // selectors can end with a different text than when the result is r.
        bool self = std::string(c.line).find("1 = s") != std::string::npos;
        EXPECT_EQ(g.text_var(self ? "s" : "r"), c.result) << c.line;
    }
    // Every half-width form comes back from its full-width form.
    for (int b = 0x20; b <= 0xDF; ++b) {
        // The loop covers 0x20 to 0x7E and 0xA1 to 0xDF, 158 single bytes; each must become one
        // two-byte character and come back unchanged.
        if (b >= 0x7F && b <= 0xA0) continue;
        std::string one(1, char(b));
        std::string full = sjis_to_full_width(one);
        EXPECT_EQ(full.size(), 2u) << b;
        EXPECT_EQ(sjis_to_half_width(full), one) << b;
    }
    // Case conversion on an int variable is refused with 108220.
    auto game = run_seeded("var s int\nvar r text", "varop 0 = s; 1 = r; 7 = 1");
    EXPECT_EQ((*game)->report_codes(), std::vector<int32_t>{108220});
}

TEST(VariableOps, ArrayResizeInsertDelete) {
    struct Case {
        const char* line;
        std::vector<int64_t> result;
        size_t boxes;
    };
    // a holds {1, 2, 3} before each case. Selector 12 inserts a zero at the index and drops the
    // last element, so the size stays 3; an index past the end inserts at the last place, and a
    // negative one does nothing. Selector 13 deletes at the index and fills the end with zero.
    // Selector 11 sets the size; shrinking 3 by 3 is refused with one message box, as is each
    // operation on the two-dimensional m.
    const Case cases[] = {
        {"varop 0 = a; 12 = 1", {1, 0, 2}, 0},
        {"varop 0 = a; 12 = 5", {1, 2, 0}, 0},
        {"varop 0 = a; 12 = 0", {0, 1, 2}, 0},
        {"varop 0 = a; 12 = -1", {1, 2, 3}, 0},
        {"varop 0 = a; 13 = 0", {2, 3, 0}, 0},
        {"varop 0 = a; 13 = 2", {1, 2, 0}, 0},
        {"varop 0 = a; 13 = 7", {1, 2, 3}, 0},
        {"varop 0 = a; 13 = -4", {1, 2, 3}, 0},
        {"varop 0 = a; 11 += 2", {1, 2, 3, 0, 0}, 0},
        {"varop 0 = a; 11 = 1", {1}, 0},
        {"varop 0 = a; 11 -= 3", {1, 2, 3}, 1},
        {"varop 0 = m; 11 = 4", {1, 2, 3}, 1},
        {"varop 0 = m; 12 = 0", {1, 2, 3}, 1},
        {"varop 0 = m; 13 = 0", {1, 2, 3}, 1},
        // Resize, then insert, then delete, in that order.
        {"varop 0 = a; 11 += 1; 12 = 0; 13 = 3", {0, 1, 2, 0}, 0},
    };
    // The combined case runs its selectors in order: 11 += 1 gives {1,2,3,0}, 12 = 0 gives
    // {0,1,2,3}, and 13 = 3 gives {0,1,2,0}.
    for (const Case& c : cases) {
        auto game = run_seeded("var a int 3\nvar m int 2 2", std::string("let 0 = a[0]; 1 = 1\nlet 0 = a[1]; 1 = 2\nlet 0 = a[2]; 1 = 3\n") + c.line);
        TestGame& g = *game->g;
        EXPECT_TRUE(g.report_codes().empty()) << c.line;
        VariableRecord* a = variable_record(g.engine(), g.var_number("a"));
        EXPECT_EQ(a->ints, c.result) << c.line;
        // The first dimension must follow the element count after each resize.
        EXPECT_EQ(int64_t(a->dims[0]), int64_t(c.result.size())) << c.line;
        EXPECT_EQ(game->dialogs.message_boxes.size(), c.boxes) << c.line;
    }
    // Inserting at 1 into {"x", "y", ""} shifts "y" up and leaves an empty string in the new slot.
    auto game = run_seeded("var a text 3", "let 0 = a[0]; 1 = \"x\"\nlet 0 = a[1]; 1 = \"y\"\nvarop 0 = a; 12 = 1");
    EXPECT_EQ((*game)->text_var("a", 0), "x");
    EXPECT_EQ((*game)->text_var("a", 1), "");
    EXPECT_EQ((*game)->text_var("a", 2), "y");
    // Deleting index 0 of {1.5, 1.5} leaves {1.5, 0.0}; the resize to 4000001 is refused with
    // 101100 and keeps that content.
    game = run_seeded("var a double 2 = 1.5", "varop 0 = a; 13 = 0\nvarop 0 = a; 11 = 4000001");
    EXPECT_EQ((*game)->double_var("a", 0), 1.5);
    EXPECT_EQ((*game)->double_var("a", 1), 0.0);
    EXPECT_EQ((*game)->report_codes(), std::vector<int32_t>{101100});
}

TEST(VariableInfo, TypesDimensionsLengthsAndSearch) {
    struct Case {
        const char* line;
        int64_t result;
        int32_t code;
    };
    // Before each case a is {5, 7, 0, 7}, d is {0, 2.0, 0}, t[1] is "b" and r is 99. For m, 4
    // gives the dimension count 2, and 5, 6 and 7 give the sizes 2, 3 and 0. Selector 14 searches
    // for the value in 15, 16 or 17 from the start in 18: 7 is first found at 1, and from 2 at 3;
    // a missing value or a start past the end gives -1, and a start of -3 finds 5 at 0.
    const Case cases[] = {
        {"varinfo 0 = a; 1 = r; 2 = 1", 1, 0},
        {"varinfo 0 = t; 1 = r; 2 = 1", 3, 0},
        {"varinfo 0 = @1999; 1 = r; 2 = 1", 0, 0},
        {"varinfo 0 = m; 1 = r; 4 = 1", 2, 0},
        {"varinfo 0 = m; 1 = r; 5 = 1", 2, 0},
        {"varinfo 0 = m; 1 = r; 6 = 1", 3, 0},
        {"varinfo 0 = m; 1 = r; 7 = 1", 0, 0},
        {"varinfo 0 = t[0]; 1 = r; 3 = 1", 2, 0},
        {"varinfo 0 = t[1]; 1 = r; 3 = 1", 1, 0},
        {"varinfo 0 = t[2]; 1 = r; 3 = 1", 99, 101450},
        {"varinfo 0 = a; 1 = r; 3 = 1", 99, 108220},
        {"varinfo 0 = t[0]; 1 = r; 13 = 1", 3, 0},
        {"varinfo 0 = a; 1 = r; 13 = 1", 99, 108220},
        {"varinfo 0 = a; 1 = r; 14 = 1; 15 = 7", 1, 0},
        {"varinfo 0 = a; 1 = r; 14 = 1; 15 = 7; 18 = 2", 3, 0},
        {"varinfo 0 = a; 1 = r; 14 = 1; 15 = 8", -1, 0},
        {"varinfo 0 = a; 1 = r; 14 = 1; 15 = 7; 18 = 4", -1, 0},
        {"varinfo 0 = a; 1 = r; 14 = 1; 15 = 5; 18 = -3", 0, 0},
        {"varinfo 0 = d; 1 = r; 14 = 1; 16 = 2", 1, 0},
        {"varinfo 0 = t; 1 = r; 14 = 1; 17 = \"b\"", 1, 0},
        {"varinfo 0 = @1999; 1 = r; 14 = 1; 15 = 0", 0, 0},
        {"varinfo 0 = a; 1 = r", 99, 0},
        {"varinfo 0 = a; 2 = 1", 99, 0},
    };
    for (const Case& c : cases) {
        auto game = run_seeded(R"(var a int 4
var m int 2 3
var t text 3
var d double 3
var r int = 99
highest 1999)",
                             std::string("let 0 = a[0]; 1 = 5\nlet 0 = a[1]; 1 = 7\nlet 0 = a[3]; 1 = 7\n"
                                         "let 0 = t[0]; 1 = \"\x82\xA0z\x82\xA2\"\nlet 0 = t[1]; 1 = \"b\"\n"
                                         "let 0 = d[1]; 1 = 2.0\n") +
                                 c.line);
        TestGame& g = *game->g;
        if (c.code) EXPECT_EQ(g.report_codes(), std::vector<int32_t>{c.code}) << c.line;
        else EXPECT_TRUE(g.report_codes().empty()) << c.line;
        // Without a selector or without a result the line stores nothing, so r stays 99.
        EXPECT_EQ(g.int_var("r"), c.result) << c.line;
    }
}

}  // namespace
}  // namespace commands_vars_test
}  // namespace vantox
