// The expression evaluator through small games: one table of cases per result kind, and the
// reports of bad code.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>
#include <string>

#include "script/data_files.h"
#include "script/evaluator.h"
#include "support/test_game.h"

namespace vantox {
namespace evaluator_test {
namespace {

using test::TestGame;

// Runs one instruction `probe 0=r[k]; 1T=EXPR` per expression, where an expression may start
// with ":T " to give its evaluator type; the results land in r[k].
std::unique_ptr<TestGame> run_table(std::string src, const char* probe, const std::vector<std::string>& exprs) {
    // k numbers the results: the i-th expression is stored to r[i], so every test reads its cases
    // back in table order.
    int k = 0;
    for (std::string expr : exprs) {
        std::string type;
        // The type is the first two characters and the expression starts at index 3, past the
        // space; ":d 7.9" gives type ":d" and expression "7.9".
        if (expr[0] == ':') type = expr.substr(0, 2), expr = expr.substr(3);
        // For example, probe "store" with k = 0 and expression "1 + 2" writes the line "store
        // 0=r[0]; 1=1 + 2".
        src += std::string(probe) + " 0=r[" + std::to_string(k++) + "]; 1" + type + "=" + expr + "\n";
    }
    auto g = std::make_unique<TestGame>(src + "yield\n");
    // EXPECT rather than ASSERT, so the game is still returned and each case's own check reports
    // its expression.
    EXPECT_EQ(g->compile_error(), "");
    EXPECT_EQ(g->start_script(), 0);
    g->run_frames(1);
    // No case in a table may raise a report; error cases belong in ErrorsStopTheCommand.
    EXPECT_TRUE(g->report_codes().empty());
    return g;
}

template <class Case>
std::vector<std::string> expressions(const Case& cases) {
    std::vector<std::string> out;
    for (const auto& c : cases) out.push_back(c.expr);
    return out;
}

struct IntCase {
    const char* expr;  // with an optional ":T" evaluator type prefix
    int64_t expected;
};

// Worked cases: "-7 / 2" truncates toward zero to -3 and "-7 % 2" keeps the dividend's sign as -1.
// A zero divisor gives 0, and overflow wraps, so 0x7FFFFFFFFFFFFFFF + 1 gives INT64_MIN. A
// fraction index is cut, so g[2.9][1] reads g[2][1] = 21. With the ":d" prefix, "7 / 2" is 3.5 and
// is stored as 3.
TEST(Evaluator, IntegerResults) {
    const IntCase cases[] = {
        {"1 + 2", 3}, {"5 - 9", -4}, {"6 * 7", 42}, {"7 / 0", 0}, {"7 % 0", 0},
        {"-7 / 2", -3}, {"-7 % 2", -1}, {"-(2 + 3)", -5}, {"-x", -12},
        {"0x7FFFFFFFFFFFFFFF + 1", INT64_MIN}, {"(-9223372036854775807 - 1) / -1", INT64_MIN},
        {"(-9223372036854775807 - 1) % -1", 0}, {"0x7FFFFFFFFFFFFFFF * 2", -2},
        {"12 & 10", 8}, {"12 | 3", 15}, {"12 ^ 10", 6}, {"3 && 0", 0}, {"3 && 2", 1},
        {"0 || 0", 0}, {"0 || 5", 1}, {"3 > 2", 1}, {"3 < 2", 0}, {"3 >= 3", 1}, {"2 <= 1", 0},
        {"3 == 3", 1}, {"3 != 3", 0}, {"200", 200}, {"-30000", -30000}, {"70000", 70000},
        {"5000000000", 5000000000}, {"2.9", 2}, {"-2.9", -2}, {"g[2.9][1]", 21},
        {"g[1, 3]", 13}, {"x + g[0][0] * 2", 12}, {"int(\"  -42\")", -42}, {"int(\"12ab\")", 12},
        {"int(7)", 7}, {"\"ab\" == \"ab\"", 1}, {"\"ab\" == \"abc\"", 0}, {"\"ab\" != \"ac\"", 1},
        {"\"ab\" < 1", 1}, {"$33", 999}, {"$60", 450}, {"$72", 31}, {"$74", 2},
        {":d 7.9", 7}, {":d -7.9", -7}, {":d 7 / 2", 3}, {":d 0.0 / 0.0 + 1", 1},
        {":d 1.0e300 * 1.0e300", INT64_MIN},
    };
    // g is a 3 by 4 array filled below so that g[row][col] holds row * 10 + col; g[1, 3] reads 13
    // and g[0][0] reads 0. r has 64 elements, so the table must not grow past 64 cases.
    std::string src = "project 31\nvar x int = 12\nvar g int 3 4\nvar r int 64\nscript 0 a.txt\nlabel SYSTEM_START\n";
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            src += "store 0=g[" + std::to_string(row) + "][" + std::to_string(col) + "]; 1=" +
                   std::to_string(row * 10 + col) + "\n";
    auto g = run_table(src, "store", expressions(cases));
    int k = 0;
    // Streaming c.expr names the expression whose result differs.
    for (const IntCase& c : cases) EXPECT_EQ(g->int_var("r", k++), c.expected) << c.expr;
}

struct DoubleCase {
    const char* expr;
    double expected;
};

// ":i 7 / 2" divides as integers and stores 3.0. A double zero divisor gives 0.0, and "7.5 % 2.0"
// gives 7.5. d is 2.5, so "d * 2" is 5.0.
TEST(Evaluator, DoubleResults) {
    const DoubleCase cases[] = {
        {":d 7.5 % 2.0", 7.5}, {":d 7.0 / 0.0", 0.0}, {":d 1.5 + 2.25", 3.75}, {":d 7 / 2", 3.5},
        {":i 7 / 2", 3.0}, {":d 12.0 & 10.0", 12.0}, {":d 3 > 2.5", 1.0}, {":d 2.5 >= 3", 0.0},
        {":d -(1.5)", -1.5}, {":d 1.5 && 0.0", 0.0}, {":d 0.0 || 0.5", 1.0}, {":d d * 2", 5.0},
        {":d d[]", 0.0}, {":d g[1] + 0.5", 2.5}, {":d $10", 3.141592653589793}, {":d 2.5 - 4", -1.5},
    };
    // Every element of g starts at 2, which makes "g[1] + 0.5" give 2.5.
    std::string src = "var d double = 2.5\nvar g double 3 = 2\nvar r double 32\nscript 0 a.txt\nlabel SYSTEM_START\n";
    auto g = run_table(src, "storef", expressions(cases));
    int k = 0;
    // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place.
    for (const DoubleCase& c : cases) EXPECT_DOUBLE_EQ(g->double_var("r", k++), c.expected) << c.expr;
}

struct TextCase {
    const char* expr;
    const char* expected;
};

// ":S" formats str(7 / 2) as "3.500000", while ":s" gives "3". An unknown escape such as \q keeps
// only its letter. Each element of g is 2, so str(-5) + str(g[1]) gives "-52".
TEST(Evaluator, TextResults) {
    const TextCase cases[] = {
        {"\"a\" + \"b\"", "ab"}, {"str(42)", "42"}, {":S str(1.5)", "1.500000"}, {":s str(7 / 2)", "3"},
        {":S str(7 / 2)", "3.500000"}, {"\"x\\ny\"", "x\ny"}, {"\"a\\qb\"", "aqb"},
        {"\"a\\\\b\"", "a\\b"}, {"\"tab\\t\"", "tab\t"}, {"'single'", "single"}, {"name + \"!\"", "vt!"},
        {"names[1]", "vt"}, {"\"\\\"cut\"", ""}, {"str(-5) + str(g[1])", "-52"},
        {"\"\x83\x5C\"", "\x83\x5C"}, {"$73", "SYSTEM"}, {"$76", "W0"}, {"$57", "save\\"},
        {"$75[65]", "A"}, {"7", ""},
    };
    std::string src =
        "var name text = \"vt\"\nvar names text 2 = \"vt\"\nvar g int 3 = 2\nvar r text 32\nscript 0 a.txt\n"
        "label SYSTEM_START\n";
    auto g = run_table(src, "stores", expressions(cases));
    int k = 0;
    for (const TextCase& c : cases) EXPECT_EQ(g->text_var("r", k++), c.expected) << c.expr;
}

TEST(Evaluator, TextsAreCutAt4095Bytes) {
    std::string src = "var t text\nvar r int\nscript 0 a.txt\nlabel SYSTEM_START\n";
    std::string big(3000, 'x');
    // Two 3000-byte texts joined make 6000 bytes; the stored text keeps 4095 of them, with no
    // report.
    src += "stores 0=t; 1=\"" + big + "\" + \"" + big + "\"\n";
    src += "yield\n";
    TestGame g(src);
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    EXPECT_EQ(g.text_var("t").size(), 4095u);
    EXPECT_TRUE(g.report_codes().empty());
}

// A text result is written within the buffer it is given, cut at a character start; the bytes
// past the buffer are never touched.
TEST(Evaluator, TextResultsFitTheirBuffer) {
    TestGame g("script 0 a.txt\nlabel SYSTEM_START\nyield\n");
    ASSERT_EQ(g.start_script(), 0);
    // "\x83\x5C" is one two-byte character, so the text is 6 bytes long with a character starting
    // at byte 2.
    const std::string text = "ab\x83\x5C" "cd";
    // The length byte is the text plus its two quote delimiters, 6 + 2 = 8.
    std::vector<uint8_t> code{op::kText, uint8_t(text.size() + 2), 0, '"'};  // the text between delimiters
    code.insert(code.end(), text.begin(), text.end());
    code.push_back('"');
    struct Case {
        size_t buffer;
        const char* expected;
    };
    // One buffer byte goes to the terminator. Buffer 3 holds "ab". Buffer 4 would end inside the
    // two-byte character, so it also holds only "ab". Buffer 5 holds all four bytes up to "cd".
    const Case cases[] = {{1, ""}, {3, "ab"}, {4, "ab"}, {5, "ab\x83\x5C"}, {7, "ab\x83\x5C" "cd"}, {64, "ab\x83\x5C" "cd"}};
    for (const Case& c : cases) {
        // One byte past the span is filled with '#', so a write beyond the span shows up in
        // buf.back().
        std::vector<char> buf(c.buffer + 1, '#');
        uint32_t n = eval_string_int(g.engine(), std::span<char>(buf.data(), c.buffer), code.data(), uint32_t(code.size()));
        EXPECT_EQ(std::string(buf.data(), n), c.expected) << c.buffer;
        EXPECT_EQ(buf[n], '\0') << c.buffer;
        EXPECT_EQ(buf.back(), '#') << c.buffer;
    }
    // An empty span takes no bytes and returns 0.
    EXPECT_EQ(eval_string_int(g.engine(), std::span<char>(), code.data(), uint32_t(code.size())), 0u);
}

struct ErrorCase {
    const char* expr;
    int32_t code;
};

// A fatal error inside an argument stops the command: nothing is stored, not even to element 0.
TEST(Evaluator, ErrorsStopTheCommand) {
    // Mixing text and numbers gives 160010, and an index outside g's three elements gives 107010.
    // Each braced byte sequence is expected to give 900030, including when it appears as the right
    // operand of "1 +".
    const ErrorCase cases[] = {
        {"1 + \"a\"", 160010},        {"\"a\" + 1", 160010},     {"\"a\" == 1", 160010},
        {"1 != \"a\"", 160010},       {"g[\"a\"]", 160010},      {"g[5]", 107010},
        {"g[-1]", 107010},            {"@5000", 108010},         {"{01 00 00}", 900030},
        {"{42 05 00 01}", 900030},    {"{42 01}", 900030},       {"{2B 00 00}", 900030},
        {"{29 00 00}", 900030},       {"{52 00 00}", 900030},    {"{48 02 00 00 00}", 900030},
        {"$14[0]", 107010},           {"1 + {2C 00 00}", 900030},    {"1 + {56 05 00 00 E8 03 00 00 2B 00 00 29 00 00}", 900030},
    };
    for (const ErrorCase& c : cases) {
        // Each case gets a fresh game whose g elements all start at 4, so g[0] still holding 4
        // shows that the store never happened.
        TestGame g(std::string("var g int 3 = 4\nscript 0 a.txt\nlabel SYSTEM_START\nstore 0=g[0]; 1=") + c.expr +
                      "\nyield\n");
        ASSERT_EQ(g.compile_error(), "") << c.expr;
        ASSERT_EQ(g.start_script(), 0) << c.expr;
        g.run_frames(1);
        EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{c.code})) << c.expr;
        EXPECT_EQ(g.int_var("g", 0), 4) << c.expr;
        // The fatal report also sets the engine's closing flag.
        EXPECT_EQ(g.engine().core.closing_flag, 1) << c.expr;
    }
    // Element references nested deeper than 128 levels.
    std::string deep = "{";
    // There are 129 copies of the same 8-byte sequence, one level past the 128 allowed.
    for (int k = 0; k < 129; ++k) deep += "56 05 00 00 E8 03 00 00 ";
    TestGame nested("var g int 3 = 4\nscript 0 a.txt\nlabel SYSTEM_START\nstore 0=g[0]; 1=" + deep + "}\nyield\n");
    ASSERT_EQ(nested.start_script(), 0);
    nested.run_frames(1);
    EXPECT_EQ(nested.report_codes(), (std::vector<int32_t>{900030}));
    // The target itself out of range: the store does not fall back to element 0.
    TestGame g("var g int 3 = 4\nscript 0 a.txt\nlabel SYSTEM_START\nstore 0=g[7]; 1=9\nyield\n");
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    EXPECT_EQ(g.report_codes(), (std::vector<int32_t>{107010}));
    EXPECT_EQ(g.int_var("g", 0), 4);
}

TEST(Evaluator, ReferencesAndRefusalAtLoad) {
    TestGame g(R"(
var lab text = "SYSTEM_START"
var g int 2 3
script 0 a.txt
label SYSTEM_START
goto 0="SYSTEM_START"
goto 0=lab
gosub 0="SYSTEM_START"; 1=5
gosub 0="NOWHERE"
yield
)");
    ASSERT_EQ(g.compile_error(), "");
    ASSERT_EQ(g.start_script(), 0);
    const ScriptRecord& r = *g.engine().script.script_table[0];
    // Reads bytes 4 to 7 of a command record as a little-endian 32-bit value; bytes 00 00 00 10
    // give 0x10000000.
    auto length = [&](int i) {
        const uint8_t* p = r.first_records[size_t(i)];
        return uint32_t(p[4] | p[5] << 8 | p[6] << 16 | uint32_t(p[7]) << 24);
    };
    // Reads bytes 2 and 3 as a little-endian 16-bit value.
    auto label_bytes = [&](int i) { return r.first_records[size_t(i)][2] | r.first_records[size_t(i)][3] << 8; };
    EXPECT_EQ(length(0), 0x10000000u);       // constant name: label 0 resolved
    EXPECT_LT(length(1), 0x10000000u);       // built from a variable: left for run time
    EXPECT_EQ(label_bytes(2), 0);            // label index 0: looked up by name at run time
    EXPECT_EQ(label_bytes(3), 0);            // missing label
    EXPECT_TRUE(g.report_codes().empty());
    // Loading these references leaves variables enabled and sets no refusal.
    EXPECT_EQ(g.engine().script.eval.variables_enabled, 1);
    EXPECT_EQ(g.engine().script.eval.refusal_flag, 0);
}

}  // namespace
}  // namespace evaluator_test
}  // namespace vantox
