// Full-width and half-width forms and letter case of code page 932 texts. The system's locale
// mapping is replaced by fixed tables: printable ASCII and half-width katakana against their
// full-width forms, and the full-width Latin, Greek and Cyrillic letters for case.

#include <iterator>

#include "base/sjis.h"
#include "script/machine_commands.h"

namespace vantox {

namespace {

// Full-width forms of the bytes 0x20..0x7E, then 0xA1..0xDF.
constexpr uint16_t kFullWidth[] = {
    0x8140, 0x8149, 0xFA57, 0x8194, 0x8190, 0x8193, 0x8195, 0xFA56, 0x8169, 0x816A, 0x8196, 0x817B,
    0x8143, 0x817C, 0x8144, 0x815E, 0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197, 0x8260, 0x8261, 0x8262,
    0x8263, 0x8264, 0x8265, 0x8266, 0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276, 0x8277, 0x8278, 0x8279, 0x816D,
    0x815F, 0x816E, 0x814F, 0x8151, 0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F, 0x8290, 0x8291, 0x8292, 0x8293,
    0x8294, 0x8295, 0x8296, 0x8297, 0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160, 0x8142,
    0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
    0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350,
    0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369,
    0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E, 0x8380,
    0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393,
    0x814A, 0x814B,
};
// 95 entries cover 0x20..0x7E, and the half-width part starts at this index; with the 63 entries
// for 0xA1..0xDF the table holds 158 codes in all.
constexpr size_t kAsciiForms = 0x7F - 0x20;

// Returns the two-byte full-width code for one byte, or -1 for a byte in neither range
// (0x00..0x1F, 0x7F..0xA0, 0xE0..0xFF); e.g. 0xA1 reads index 95 + 0 = 95.
int full_width_of(uint8_t c) {
    if (c >= 0x20 && c <= 0x7E) return kFullWidth[c - 0x20];
    if (c >= 0xA1 && c <= 0xDF) return kFullWidth[kAsciiForms + (c - 0xA1)];
    return -1;
}

// Reverse lookup by a linear scan of all 158 entries, where the first matching index decides: an
// index below 95 maps back to 0x20 + k, any other to 0xA1 + (k - 95), so index 95 gives 0xA1; a
// code not in the table gives -1.
int half_width_of(uint16_t code) {
    for (size_t k = 0; k < std::size(kFullWidth); ++k)
        if (kFullWidth[k] == code) return k < kAsciiForms ? int(0x20 + k) : int(0xA1 + (k - kAsciiForms));
    return -1;
}

// Two-byte letters with a case: upper range start, count, lower range start. The Cyrillic
// lower case skips 0x847F, which is no trail byte.
struct CaseRange {
    uint16_t upper, count, lower;
};
// Three ranges of 26, 24 and 33 letters; in the first, upper 0x8260 + k pairs with lower 0x8281 +
// k.
constexpr CaseRange kCaseRanges[] = {{0x8260, 26, 0x8281}, {0x839F, 24, 0x83BF}, {0x8440, 33, 0x8470}};

// Gives the lower-case code at position k; only in the range starting at 0x8470 does every code
// from 0x847F on move up one, so k = 15 gives 0x8480 and k = 32 gives 0x8491.
uint16_t lower_code(uint16_t lower_start, uint16_t k) {
    uint16_t c = uint16_t(lower_start + k);
    return lower_start == 0x8470 && c >= 0x847F ? uint16_t(c + 1) : c;
}

// Searches every range on the side being converted from; a code in no range, or one already in the
// target case, comes back unchanged, e.g. upper with 0x8281 yields 0x8260.
uint16_t case_of(uint16_t code, bool upper) {
    for (const CaseRange& r : kCaseRanges)
        for (uint16_t k = 0; k < r.count; ++k) {
            uint16_t lo = lower_code(r.lower, k), up = uint16_t(r.upper + k);
            if (upper && code == lo) return up;
            if (!upper && code == up) return lo;
        }
    return code;
}

// Lead byte first, then the trail byte, as the two-byte codes are stored.
void put_code(std::string& out, uint16_t code) {
    out += char(code >> 8);
    out += char(code & 0xFF);
}

// Splits s into characters by offset and length and lets f append each one's result; reserving
// twice the input covers the case where every byte widens to two.
template <class F>
std::string map_chars(std::string_view s, F&& f) {
    std::string out;
    out.reserve(s.size() * 2);
    for_each_sjis_char(s, [&](size_t i, size_t n) { f(out, s.substr(i, n)); });
    return out;
}

// Two-byte characters go through the case table, while one-byte characters change only for ASCII
// letters, by 32 ('a' 0x61 to 'A' 0x41); half-width katakana and all other bytes are copied.
std::string change_case(std::string_view s, bool upper) {
    return map_chars(s, [upper](std::string& out, std::string_view c) {
        if (c.size() == 2) {
            put_code(out, case_of(uint16_t(uint8_t(c[0]) << 8 | uint8_t(c[1])), upper));
            return;
        }
        char x = c[0];
        if (upper && x >= 'a' && x <= 'z') x = char(x - 32);
        if (!upper && x >= 'A' && x <= 'Z') x = char(x + 32);
        out += x;
    });
}

}  // namespace

// Only one-byte characters in the two tabled ranges widen; two-byte characters and other bytes are
// copied unchanged.
std::string sjis_to_full_width(std::string_view s) {
    return map_chars(s, [](std::string& out, std::string_view c) {
        int w = c.size() == 1 ? full_width_of(uint8_t(c[0])) : -1;
        if (w < 0) out += c;
        else put_code(out, uint16_t(w));
    });
}

// Only a two-byte code found in kFullWidth narrows, to the byte its index maps to; everything else
// is copied, so narrowing a widened text restores each byte the table holds.
std::string sjis_to_half_width(std::string_view s) {
    return map_chars(s, [](std::string& out, std::string_view c) {
        int h = c.size() == 2 ? half_width_of(uint16_t(uint8_t(c[0]) << 8 | uint8_t(c[1]))) : -1;
        if (h < 0) out += c;
        else out += char(h);
    });
}

std::string sjis_to_upper(std::string_view s) { return change_case(s, true); }
std::string sjis_to_lower(std::string_view s) { return change_case(s, false); }

}  // namespace vantox
