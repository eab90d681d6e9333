#pragma once
// Shift-JIS (code page 932) byte strings. Engine text is kept as these bytes; a lead byte and
// its trail byte form one character, and no scan may stop inside one: a trail byte can equal
// '\', '/' or an ASCII letter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantox {

inline bool is_sjis_lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Length in bytes of the character starting at s[i]: 2 for a lead byte followed by a byte,
// 1 otherwise (a lead byte at the very end stands alone).
inline size_t sjis_char_len(std::string_view s, size_t i) {
    return is_sjis_lead(uint8_t(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Only A-Z change; two-byte characters are stepped over whole.
void sjis_lowercase(std::string& s);
std::string sjis_lowercased(std::string_view s);

// Calls f(index, length) for every character in order.
template <class F>
void for_each_sjis_char(std::string_view s, F&& f) {
    for (size_t i = 0; i < s.size();) {
        size_t n = sjis_char_len(s, i);
        f(i, n);
        i += n;
    }
}

// Position of the last single-byte character c (never a trail byte), or npos.
size_t sjis_find_last(std::string_view s, char c);
// Replaces every single-byte character from with to.
void sjis_replace(std::string& s, char from, char to);

// The length of s's longest prefix of at most max bytes that ends at a character's end.
size_t sjis_prefix_length(std::string_view s, size_t max);
// Cuts s to at most max bytes without splitting a two-byte character.
void sjis_truncate(std::string& s, size_t max);

// Conversions at the platform boundary. Bytes of the input that do not convert become U+FFFD
// in UTF-8 (one per byte); characters of UTF-8 with no code page 932 form become '?'.
// Opens the process's code page converters now, if no conversion has yet (see sjis.cpp).
void open_code_page_converters();
std::string sjis_to_utf8(std::string_view sjis);
std::string utf8_to_sjis(std::string_view utf8);

}  // namespace vantox
