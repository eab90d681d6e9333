// The CSV reader: one table of cases for the scan, then the two commands in a script game
// (elements into a text array, the count into a number, names checked, files from packs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/pack.h"
#include "support/test_game.h"
#include "system/csv_reader.h"

namespace vantox::test {
namespace csv_test {
namespace {

std::vector<std::string> scan(const std::string& text) {
    std::vector<std::string> out;
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    uint64_t n = scan_csv(bytes, [&](std::string_view s) {
        out.emplace_back(s);
        return true;
    });
    EXPECT_EQ(n, out.size());
    return out;
}

using V = std::vector<std::string>;
const std::string R = "\r";

TEST(CsvScan, CasesOfTheFormat) {
    struct Case {
        std::string text;
        V want;
    };
    const Case cases[] = {
        {"a,b,c\n", {"a", "b", "c", R}},
        {"a,b,c\r\n", {"a", "b", "c", R}},
        {"a,b,c\r", {"a", "b", "c", R}},
        // Only whole lines count: the last line without its end gives nothing.
        {"a,b,c", {}},
        {"x,y\na,b", {"x", "y", R}},
        {"name\n", {R}},
        {"name,\n", {"name", "", R}},
        {",a\n", {"", "a", R}},
        {",\n", {"", ""}},  // a comma is no content: no row end
        {" x , y\n", {"x ", "y", R}},
        {"\t\tx\t,\ty\n", {"x\t", "y", R}},
        {"\"a,b\",c\n", {"\"a,b\"", "c", R}},
        // The double quote closes at the line end, the single quote does not.
        {"\"a,b\nc,d\n", {R, "c", "d", R}},
        {"'a,b\nc,d'\ne,f\n", {R, R, "e", "f", R}},
        {"a,b\n\n\r\n\nc,d\n", {"a", "b", R, "c", "d", R}},
        {"  \" '' \"\n", {}},
        {"\n\n", {}},
        {"", {}},
        // Two-byte characters: a trail byte 0x5C or 0x2C-like byte never splits or ends.
        {"\x95\x5C,\x83\x41\n", {"\x95\x5C", "\x83\x41", R}},
        // A lead byte before a line end takes it as its trail byte.
        {"a,\x81\nb,c\n", {"a", "\x81\nb", "c", R}},
        // A lead byte as the very last byte is stepped over without a read past the end.
        {"a,b\n\x81", {"a", "b", R}},
        // NUL bytes end an item's text as they end every engine text.
        {std::string("a\0z,b\n", 6), {"a", "b", R}},
        {std::string("\0\n", 2), {R}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(scan(c.text), c.want);
    }
}

TEST(CsvScan, LongItemsAreCutAtACharacterEnd) {
    EXPECT_EQ(scan(std::string(5000, 'x') + ",y\n"), (V{std::string(kCsvItemMax, 'x'), "y", R}));
    // 4094 single bytes and a two-byte character: the character does not fit whole.
    std::string item = std::string(4094, 'x') + "\x82\xA0";
    EXPECT_EQ(scan(item + ",\n")[0], std::string(4094, 'x'));
    EXPECT_EQ(scan(std::string(4093, 'x') + "\x82\xA0,\n")[0], std::string(4093, 'x') + "\x82\xA0");
}

TEST(CsvScan, StopsWhenTheReceiverIsFull) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "a,b\n";
    int taken = 0;
    uint64_t n = scan_csv({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, [&](std::string_view) {
        return ++taken < 5;
    });
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(taken, 5);
}

TEST(CsvCommands, LoadAndCountFromLooseFilesAndPacks) {
    TestGame g(R"(
var cells text 8
var few text 2
var n int = 0
var m double = 0
var k int = -1
script 0 main.txt
label SYSTEM_START
csvload 0 = "Data/Table.CSV"; 1 = cells[0]
csvcount 0 = "data/table.csv"; 1 = 1; 2 = n
csvcount 0 = "packed.csv"; 1 = 1; 2 = m
csvcount 0 = "data/table.csv"; 2 = k
csvload 0 = "data/table.csv"; 1 = few[0]
yield
)");
    g.write_host_file("data/table.csv", bytes_of("a,b,c\n \x83\x41 ,'x,y'\ntail,dropped"));
    g.write_pack("data.vpf", {{"packed.csv", bytes_of("1,2\n3\n")}});
    ASSERT_EQ(g.start_script(), 0) << g.compile_error();
    init_descramble_tables(g.engine().files);
    ASSERT_EQ(build_pack_index(g.engine()), 0);
    ASSERT_EQ(g.run_frames(1), 1);
    EXPECT_EQ(g.report_codes(), std::vector<int32_t>{});
    const V want = {"a", "b", "c", R, "\x83\x41 ", "'x,y'", R, ""};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(g.text_var("cells", int64_t(i)), want[i]) << i;
    EXPECT_EQ(g.int_var("n"), 7);
    EXPECT_EQ(g.double_var("m"), 4.0);  // 1, 2, row end; 3 alone gives its row end only
    EXPECT_EQ(g.int_var("k"), -1);      // no count without argument 1
    EXPECT_EQ(g.text_var("few", 0), "a");
    EXPECT_EQ(g.text_var("few", 1), "b");
}

TEST(CsvCommands, RefusedAndMissingFiles) {
    struct Case {
        std::string line;
        int32_t code;
    };
    const Case cases[] = {
        {"csvload 0 = \"missing.csv\"; 1 = cells[0]", 104060},
        {"csvload 0 = \"../outside.csv\"; 1 = cells[0]", 102200},
        {"csvcount 0 = \"/etc/passwd\"; 1 = 1; 2 = n", 102200},
        {"csvcount 0 = \"c:\\\\data.csv\"; 1 = 1; 2 = n", 102200},
        {"csvload 0 = \"" + std::string(300, 'a') + "\"; 1 = cells[0]", 102210},
        {"csvload 0 = \"ok.csv\"; 1 = n", 101140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestGame g("var cells text 2\nvar n int = 0\nscript 0 main.txt\nlabel SYSTEM_START\n" + c.line + "\nyield\n");
        g.write_host_file("ok.csv", bytes_of("a\n"));
        ASSERT_EQ(g.start_script(), 0) << g.compile_error();
        g.run_frames(1);
        ASSERT_FALSE(g.report_codes().empty());
        EXPECT_EQ(g.report_codes()[0], c.code);
        EXPECT_EQ(g.text_var("cells", 0), "");
    }
}

}  // namespace
}  // namespace csv_test
}  // namespace vantox::test
