// Declarations of the three types and the assignment command with its nine operators.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/engine.h"
#include "script/variables.h"
#include "support/test_game.h"

namespace vantox {
namespace commands_declare_test {
namespace {

using test::TestGame;

// Runs `lines` once in SYSTEM (then idles) and returns the harness for checks.
std::unique_ptr<TestGame> run_game(const std::string& vars, const std::string& lines, int frames = 1) {
    auto g = std::make_unique<TestGame>(vars + "\nscript 0 main.txt\nlabel SYSTEM_START\n" + lines +
                                           "\nlabel IDLE\nyield\ngoto 0 = \"IDLE\"\n");
    EXPECT_EQ(g->compile_error(), "");
    EXPECT_EQ(g->start_script(), 0);
    g->run_frames(frames);
    return g;
}

struct IntCase {
    const char* line;  // applied to x = start
    int64_t start;
    int64_t expected;
};

TEST(Assign, IntegerOperatorsOnTable) {
    const IntCase cases[] = {
        {"let 0 = x; 1 = 5", 9, 5},
        {"let 0 = x; 1 += 5", 9, 14},
        {"let 0 = x; 1 -= 5", 9, 4},
        {"let 0 = x; 1 *= 5", 9, 45},
        {"let 0 = x; 1 /= 2", 9, 4},
        {"let 0 = x; 1 /= -2", -9, 4},
        {"let 0 = x; 1 /= 0", 9, 9},
        {"let 0 = x; 1 %= 0", 9, 9},
        {"let 0 = x; 1 %= 2", -7, -1},
        {"let 0 = x; 1 &= 12", 10, 8},
        {"let 0 = x; 1 |= 5", 10, 15},
        {"let 0 = x; 1 ^= 15", 10, 5},
        // Wrapping and the one quotient that does not fit.
        {"let 0 = x; 1 *= 2", INT64_MAX, -2},
        {"let 0 = x; 1 += 1", INT64_MAX, INT64_MIN},
        {"let 0 = x; 1 /= -1", INT64_MIN, INT64_MIN},
        {"let 0 = x; 1 %= -1", INT64_MIN, 0},
    };
    for (const IntCase& c : cases) {
        auto g = run_game("var x int = " + std::to_string(c.start), c.line);
        EXPECT_EQ(g->int_var("x"), c.expected) << c.line << " from " << c.start;
        EXPECT_TRUE(g->report_codes().empty()) << c.line;
    }
}

struct DoubleCase {
    const char* line;
    const char* start;
    double expected;
};

TEST(Assign, DoubleOperatorsOnTable) {
    const DoubleCase cases[] = {
        {"let 0 = d; 1 = 1.25", "9.5", 1.25},     {"let 0 = d; 1 += 0.5", "9.5", 10.0},
        {"let 0 = d; 1 -= 0.5", "9.5", 9.0},      {"let 0 = d; 1 *= 2.0", "9.5", 19.0},
        {"let 0 = d; 1 /= 2.0", "9.5", 4.75},     {"let 0 = d; 1 /= 0.0", "9.5", 9.5},
        {"let 0 = d; 1 %= 2.0", "7.9", 1.0},      {"let 0 = d; 1 %= 0.5", "7.9", 7.9},
        {"let 0 = d; 1 %= 0.0", "7.9", 7.9},      {"let 0 = d; 1 &= 6.7", "12.9", 4.0},
        {"let 0 = d; 1 |= 1.5", "12.9", 13.0},    {"let 0 = d; 1 ^= 6.0", "12.9", 10.0},
    };
    for (const DoubleCase& c : cases) {
        auto g = run_game(std::string("var d double = ") + c.start, c.line);
        EXPECT_DOUBLE_EQ(g->double_var("d"), c.expected) << c.line << " from " << c.start;
        EXPECT_TRUE(g->report_codes().empty()) << c.line;
    }
}

TEST(Assign, TextSetAppendAndRefusedOperators) {
    auto g = run_game("var t text 2 = \"a\"", "let 0 = t[1]; 1 += \"b\"\nlet 0 = t[0]; 1 = \"x\" + \"y\"");
    EXPECT_EQ(g->text_var("t", 1), "ab");
    EXPECT_EQ(g->text_var("t", 0), "xy");
    EXPECT_TRUE(g->report_codes().empty());
    g = run_game("var t text = \"a\"", "let 0 = t; 1 -= \"b\"");
    EXPECT_EQ(g->report_codes(), std::vector<int32_t>{101140});
    EXPECT_EQ(g->text_var("t"), "a");
    // An appended text stops at the 4095 bytes a text holds, never inside a character.
    g = run_game("var t text = \"\"\nvar n int", std::string("let 0 = t; 1 = \"") + std::string(4094, 'q') +
                                                      "\"\nlet 0 = t; 1 += \"\x82\xA0z\"");
    EXPECT_EQ(g->text_var("t").size(), 4094u);
}

TEST(Assign, SystemVariablesAndBadTargets) {
    // 33 is read-only; 10 is a double (writes ignored); 76 takes the layer folder.
    auto g = run_game("var x int", "let 0 = $10; 1 = 5\nlet 0 = $76; 1 = \"W1/a\"");
    EXPECT_TRUE(g->report_codes().empty());
    EXPECT_EQ(g->engine().script.layer_folder, "W1/a");
    g = run_game("var x int", "let 0 = $33; 1 = 5");
    EXPECT_EQ(g->report_codes(), std::vector<int32_t>{101150});
    // Index beyond the array: the target's own report, and nothing is written anywhere.
    g = run_game("var a int 3 = 4", "let 0 = a[5]; 1 = 1");
    EXPECT_EQ(g->report_codes(), std::vector<int32_t>{107010});
    for (int k = 0; k < 3; ++k) EXPECT_EQ(g->int_var("a", k), 4);
}

// Integer expressions are decoded once per record and run from that form on later passes: each
// runs twice here, and the second pass must give what the token loop gives.
TEST(Assign, ExpressionsRunAgainGiveTheSameValues) {
    struct Case {
        const char* expr;
        int64_t expected;
    };
    const Case cases[] = {
        {"a * 3 - b", 24},
        {"a / 0", 0},
        {"a % 0", 0},
        {"b / 2", -1},
        {"b % 2", -1},
        {"(a > b) + (a < b) * 2 + (a == 7) * 4 + (a != 7) * 8 + (a >= 7) * 16 + (a <= 6) * 32", 21},
        {"(a && 0) + (a || 0) * 2 + (a & 5) * 4 + (a | 8) + (a ^ 2)", 42},
        {"-a + b", -10},
        {"big + a", INT64_MIN + 6},
        // A double read under integer arithmetic is cut toward zero; under double arithmetic
        // (evaluator type 2) the product is taken first.
        {"1:i = d * 10", 20},
        {"1:d = d * 10", 29},
        {"1:i = 2.9 * 10", 20},
        // The loop counter, a system variable, on the second pass.
        {"$32 + a", 9},
        {"", 0},
        // Operators whose right operand is a lone constant or variable take it in the same step;
        // the others pop it.
        {"a - b - 1", 9},
        {"a - (b - 1)", 11},
        {"100 / a % 4", 2},
        {"2 - -a", 9},
        {"a * (b + a) - b * 2", 34},
        {"(1 + 2) * (a - b)", 30},
        {"a", 7},
        {"-4", -4},
    };
    for (const Case& c : cases) {
        std::string arg = c.expr[0] && c.expr[1] == ':' ? c.expr : std::string("1 = ") + c.expr;
        if (!c.expr[0]) arg = "1 = {}";
        auto g = run_game("var a int = 7\nvar b int = -3\nvar d double = 2.9\nvar big int = 9223372036854775807\n"
                          "var r int = 5",
                          "loop 0 = 2; 1 -> E\nlet 0 = r; " + arg + "\nlabel E\nendloop");
        EXPECT_EQ(g->int_var("r"), c.expected) << c.expr;
        EXPECT_TRUE(g->report_codes().empty()) << c.expr;
    }
}

// A decoded expression reads its variables anew on every pass: a variable made a text or given
// other values in between is read as it is now.
TEST(Assign, DecodedExpressionsSeeRedeclaredVariables) {
    auto g = run_game("var v int = 4\nvar r int\nvar n int",
                      "loop 0 = 3; 1 -> E\nlet 0 = r; 1 += v + 1\nint 0 = v; 1 = 10\nlabel E\nendloop");
    EXPECT_EQ(g->int_var("r"), 5 + 11 + 11);
    EXPECT_TRUE(g->report_codes().empty());
    g = run_game("var v int\nvar r int",
                 "loop 0 = 2; 1 -> E\nlet 0 = r; 1 = v + 1\ntext 0 = v; 1 = \"a\"\nlabel E\nendloop");
    EXPECT_EQ(g->int_var("r"), 1);
    EXPECT_EQ(g->report_codes(), std::vector<int32_t>{160010});
}

// An assignment into a user variable named without an index runs from its decoded form from
// its first pass on; a target made a double or a text in between is assigned as such.
TEST(Assign, DecodedAssignmentsFollowTheirTarget) {
    struct Case {
        const char* vars;
        const char* lines;  // run twice
        const char* name;
        const char* expected;  // the variable's value as text
        std::vector<int32_t> reports;
    };
    const Case cases[] = {
        // A number array named without an index: element 0.
        {"var v int 3 = 1", "let 0 = v; 1 += 5", "v", "11", {}},
        {"var v int = 1\nvar w int = 3", "let 0 = v; 1 *= w\nlet 0 = w; 1 = v + w", "v", "18", {}},
        {"var v int = 5", "let 0 = v; 1 += v", "v", "20", {}},
        // Made a double after the first pass: 0 + 2 = 2, 2.25, then 4.25 and 4.5.
        {"var v int", "let 0 = v; 1 += 2\ndouble 0 = v; 1 = v + 0.25", "v", "4.5", {}},
        // Made a text after the first pass: a text takes no subtraction.
        {"var v int", "let 0 = v; 1 -= 2\ntext 0 = v; 1 = \"x\"", "v", "x", {101140}},
    };
    for (const Case& c : cases) {
        auto g = run_game(c.vars, std::string("loop 0 = 2; 1 -> E\n") + c.lines + "\nlabel E\nendloop");
        const VariableRecord* v = variable_record(g->engine(), g->var_number(c.name));
        ASSERT_NE(v, nullptr) << c.lines;
        std::string value = v->type == 1   ? std::to_string(g->int_var(c.name))
                            : v->type == 2 ? std::to_string(g->double_var(c.name))
                                           : g->text_var(c.name);
        if (v->type == 2) value.erase(value.find_last_not_of('0') + 1);
        EXPECT_EQ(value, c.expected) << c.lines;
        EXPECT_EQ(g->report_codes(), c.reports) << c.lines;
    }
}

// Each script keeps its own decoded assignments: the same instruction number in another script
// is another assignment.
TEST(Assign, DecodedAssignmentsKeepToTheirScript) {
    TestGame g(R"(
var a int
var b int
var n int
script 0 main.txt
label SYSTEM_START
loop 0 = 3; 1 -> E
let 0 = a; 1 += 1
gosub 0 = "SUB"
label E
endloop
label IDLE
yield
goto 0 = "IDLE"
script 1 sub.txt
label SUB
store 0=n; 1=n + 1
let 0 = b; 1 += 10
return
)");
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    EXPECT_EQ(g.int_var("a"), 3);
    EXPECT_EQ(g.int_var("b"), 30);
    EXPECT_EQ(g.int_var("n"), 3);
    EXPECT_TRUE(g.report_codes().empty());
}

TEST(Declare, ShapesInitialValuesAndRedeclaration) {
    auto g = run_game("var x int\nvar d double\nvar t text\nvar n int = 4",
                      "int 0 = x[3][4]; 1 = 7\n"
                      "let 0 = x[2][1]; 1 = 99\n"
                      "double 0 = d[n]; 1 = 1.5\n"
                      "text 0 = t[2]; 1 = \"hi\" + \"!\"");
    ASSERT_TRUE(g->report_codes().empty());
    Engine& e = g->engine();
    VariableRecord* x = variable_record(e, g->var_number("x"));
    EXPECT_EQ(x->dim_count, 2);
    EXPECT_EQ(x->element_count, 12);
    EXPECT_EQ(g->int_var("x", 9), 99);
    EXPECT_EQ(g->int_var("x", 11), 7);
    EXPECT_EQ(variable_record(e, g->var_number("d"))->element_count, 4);
    EXPECT_EQ(g->double_var("d", 3), 1.5);
    EXPECT_EQ(g->text_var("t", 1), "hi!");
    // Executed again with other dimensions: every element takes the new initial value.
    g = run_game("var x int", "int 0 = x[2]; 1 = 5\nlet 0 = x[1]; 1 = 8\nint 0 = x[6]; 1 = 3\nint 0 = x; 1 = 2");
    x = variable_record(g->engine(), g->var_number("x"));
    EXPECT_EQ(x->dim_count, 0);
    EXPECT_EQ(x->element_count, 1);
    EXPECT_EQ(g->int_var("x"), 2);
    EXPECT_TRUE(g->report_codes().empty());
}

TEST(Declare, RefusedShapesLeaveTheVariable) {
    struct Case {
        const char* line;
        int32_t code;
    };
    const Case cases[] = {
        {"int 0 = x[0]; 1 = 1", 101110},
        {"int 0 = x[-2][-2]; 1 = 1", 101110},
        {"int 0 = x[2001][2001]; 1 = 1", 101100},
        {"int 0 = x[2][2][2][2][2][2][2][2][2]; 1 = 1", 900030},
        {"int 0 = 5; 1 = 1", 108010},
        {"int 0 = $33; 1 = 1", 108010},
    };
    for (const Case& c : cases) {
        auto g = run_game("var x text 2 = \"keep\"", c.line);
        EXPECT_EQ(g->report_codes(), std::vector<int32_t>{c.code}) << c.line;
        VariableRecord* x = variable_record(g->engine(), g->var_number("x"));
        EXPECT_EQ(x->type, 3) << c.line;
        EXPECT_EQ(x->element_count, 2) << c.line;
        EXPECT_EQ(g->text_var("x", 1), "keep") << c.line;
    }
}

}  // namespace
}  // namespace commands_declare_test
}  // namespace vantox
