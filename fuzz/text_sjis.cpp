// Text of any bytes through the conversions between Shift-JIS and UTF-8 that the platform
// boundary makes (file names, the registry store, messages) and the Shift-JIS scans: each
// conversion ends, a byte that does not convert costs one replacement, UTF-8 that came from
// Shift-JIS is valid, and the scans never stop inside a two-byte character. The first byte
// chooses the direction; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/sjis.h"

namespace {

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// A position at which a scan may stop: the start of a character (or the end).
bool at_character(std::string_view s, size_t at) {
    size_t i = 0;
    while (i < at) i += vantox::sjis_char_len(s, i);
    return i == at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        std::string utf8 = sjis_to_utf8(text);
        // One replacement (3 bytes) for each byte at most, and nothing longer per character.
        if (!valid_utf8(utf8) || utf8.size() > 3 * text.size()) __builtin_trap();
        std::string back = utf8_to_sjis(utf8);
        if (back.size() > utf8.size()) __builtin_trap();
    } else {
        std::string sjis = utf8_to_sjis(text);
        if (sjis.size() > text.size()) __builtin_trap();
        if (!valid_utf8(sjis_to_utf8(sjis))) __builtin_trap();
    }

    std::string s(text);
    std::string lower = sjis_lowercased(s);
    if (lower.size() != s.size()) __builtin_trap();
    for (char c : {'\\', '/', 'a'}) {
        size_t last = sjis_find_last(s, c);
        if (last != std::string::npos && (s[last] != c || !at_character(s, last))) __builtin_trap();
    }
    sjis_replace(s, '/', '\\');
    if (sjis_find_last(s, '/') != std::string::npos) __builtin_trap();
    size_t max = data[0] >> 1;
    size_t keep = sjis_prefix_length(s, max);
    if (keep > max && keep != s.size()) __builtin_trap();
    if (!at_character(s, keep)) __builtin_trap();
    sjis_truncate(s, max);
    if (s.size() != keep) __builtin_trap();
    return 0;
}
