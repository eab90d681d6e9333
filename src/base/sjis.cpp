#include "base/sjis.h"

#include <iconv.h>

#include <cerrno>

namespace vantox {

void sjis_lowercase(std::string& s) {
    for_each_sjis_char(s, [&](size_t i, size_t n) {
        if (n == 1 && s[i] >= 'A' && s[i] <= 'Z') s[i] = char(s[i] - 'A' + 'a');
    });
}

std::string sjis_lowercased(std::string_view s) {
    std::string r(s);
    sjis_lowercase(r);
    return r;
}

size_t sjis_find_last(std::string_view s, char c) {
    size_t found = std::string_view::npos;
    for_each_sjis_char(s, [&](size_t i, size_t n) {
        if (n == 1 && s[i] == c) found = i;
    });
    return found;
}

void sjis_replace(std::string& s, char from, char to) {
    for_each_sjis_char(s, [&](size_t i, size_t n) {
        if (n == 1 && s[i] == from) s[i] = to;
    });
}

size_t sjis_prefix_length(std::string_view s, size_t max) {
    if (s.size() <= max) return s.size();
    size_t keep = 0;
    for_each_sjis_char(s, [&](size_t i, size_t n) {
        if (i + n <= max) keep = i + n;
    });
    return keep;
}

void sjis_truncate(std::string& s, size_t max) { s.resize(sjis_prefix_length(s, max)); }

namespace {

// iconv descriptors are not safe to share between threads; one converter per call is cheap
// enough for the boundary (titles, file names, dialogs).
std::string convert(const char* to, const char* from, std::string_view in, std::string_view bad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buf[256];
    while (src_left > 0) {
        char* dst = buf;
        size_t dst_left = sizeof buf;
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buf, size_t(dst - buf));
        if (r == size_t(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: one unconvertible unit. Skip one byte of SJIS input, or one
            // whole UTF-8 sequence.
            size_t skip = 1;
            if (std::string_view(from) == "UTF-8") {
                uint8_t c = uint8_t(*src);
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (skip > src_left) skip = src_left;
            }
            out.append(bad);
            src += skip;
            src_left -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string sjis_to_utf8(std::string_view sjis) { return convert("UTF-8", "CP932", sjis, "\xEF\xBF\xBD"); }
std::string utf8_to_sjis(std::string_view utf8) { return convert("CP932", "UTF-8", utf8, "?"); }

}  // namespace vantox
