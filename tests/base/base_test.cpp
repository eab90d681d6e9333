#include <gtest/gtest.h>

#include <cstdint>

#include "base/byte_reader.h"
#include "base/crc32.h"
#include "base/format.h"
#include "base/int_math.h"
#include "base/sjis.h"

namespace vantox {
namespace base_test {
namespace {

TEST(ByteReader, ReadsLittleEndianAndFailsStickyAtTheEnd) {
    const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 'a', 'b', 0, 0xFF};
    ByteReader r(data, sizeof data);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u16(), 0x0403);
    EXPECT_EQ(r.cstring(), "ab");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.u32(), 0u);  // only one byte left
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.u8(), 0);  // stays failed even though a byte remains
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, StringWithoutTerminatorAndHugeSpansFail) {
    const uint8_t data[] = {'a', 'b'};
    ByteReader r(data, sizeof data);
    EXPECT_TRUE(r.cstring().empty());
    EXPECT_TRUE(r.failed());
    ByteReader r2(data, sizeof data);
    EXPECT_TRUE(r2.bytes(SIZE_MAX).empty());
    EXPECT_TRUE(r2.failed());
    ByteReader r3(data, sizeof data);
    r3.skip(1);
    r3.seek(3);
    EXPECT_TRUE(r3.failed());
}

TEST(IntMath, EveryOperationHasOneDefinedResult) {
    EXPECT_EQ(int_div(7, 0), 0);
    EXPECT_EQ(int_rem(7, 0), 0);
    EXPECT_EQ(int_div(-7, 2), -3);
    EXPECT_EQ(int_rem(-7, 2), -1);
    EXPECT_EQ(int_div(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(int_rem(INT64_MIN, -1), 0);
    EXPECT_EQ(wrap_add(INT64_MAX, 1), INT64_MIN);
    EXPECT_EQ(wrap_mul(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(trunc_to_i64(2.9), 2);
    EXPECT_EQ(trunc_to_i64(-2.9), -2);
    EXPECT_EQ(trunc_to_i64(0.0 / 0.0), INT64_MIN);
    EXPECT_EQ(trunc_to_i64(1e300), INT64_MIN);
    EXPECT_EQ(trunc_to_i64(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(abs_u64(INT64_MIN), 9223372036854775808ull);
}

TEST(Crc32, MatchesTheKnownCheckValue) {
    EXPECT_EQ(crc32_of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32_of(""), 0u);
}

// "ソ" is 83 5C and "表" is 95 5C in code page 932: their trail byte is '\'.
TEST(Sjis, ScansNeverStopInsideATwoByteCharacter) {
    std::string path = "ABC\\\x83\x5C\\\x95\x5CX.PNG";
    EXPECT_EQ(sjis_lowercased(path), "abc\\\x83\x5C\\\x95\x5Cx.png");
    EXPECT_EQ(sjis_find_last(path, '\\'), 6u);
    std::string swapped = path;
    sjis_replace(swapped, '\\', ':');
    EXPECT_EQ(swapped, "ABC:\x83\x5C:\x95\x5CX.PNG");
    // A lead byte as the last byte stands alone.
    std::string dangling = "A\x83";
    sjis_lowercase(dangling);
    EXPECT_EQ(dangling, "a\x83");
    // Trail bytes that are letters are not lower-cased: "ア" is 83 41.
    EXPECT_EQ(sjis_lowercased("\x83\x41"), "\x83\x41");
}

TEST(Sjis, ConvertsToAndFromUtf8WithAClearReplacement) {
    EXPECT_EQ(sjis_to_utf8("\x83\x5C\x95\x5C"), "ソ表");
    EXPECT_EQ(utf8_to_sjis("ソ表"), "\x83\x5C\x95\x5C");
    EXPECT_EQ(sjis_to_utf8("a\x80z"), "a\xEF\xBF\xBDz");  // 0x80 is not a character
    EXPECT_EQ(utf8_to_sjis("a\xF0\x9F\x98\x80z"), "a?z");  // no code page 932 form
    EXPECT_EQ(sjis_to_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(FormatText, ConsumesOnlyThePassedArgumentsByTheirRealTypes) {
    struct Case {
        const char* format;
        std::initializer_list<FormatArg> args;
        const char* expected;
    };
    const Case cases[] = {
        {"[%s]ファイル", {"a.png"}, "[a.png]ファイル"},
        {"%d 個", {100}, "100 個"},
        {"%d %s %d", {1}, "1 %s %d"},            // more conversions than arguments
        {"%s", {42}, "42"},                      // number for text
        {"%d", {"x"}, "x"},                      // text for number
        {"%5.2f|%-4d|%04x", {1.5, 7, 255}, " 1.50|7   |00ff"},
        {"%I64d %lld %ld", {int64_t(1) << 40, 2, 3}, "1099511627776 2 3"},
        {"100%% %n %*d", {1}, "100% %n %*d"},    // %n and * are never honoured
        {"trailing %", {1}, "trailing %"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_text(c.format, c.args), c.expected) << c.format;
    // Absurd widths are capped at three digits.
    EXPECT_EQ(format_text("%99999999d", {5}).size(), 999u);
}

}  // namespace
}  // namespace base_test
}  // namespace vantox
