#include "base/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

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

// One converter per direction, opened once and kept for the process's life. glibc loads a
// conversion module with dlopen when a converter is opened and may unload it when the last one
// closes: a converter opened per call would dlopen again later, taking the loader's lock while
// glibc's conversion lock is held. A library constructor run by a dlopen on another thread
// (SDL and the movie module load in the background from start-up) can wait for that conversion
// lock while holding the loader's lock: the two threads would wait on each other. Kept open,
// the conversion module is loaded once, before those loads start, and never again. A
// descriptor is not safe to share between threads: each is used under its own lock.
struct Converter {
    std::mutex mutex;
    iconv_t cd = iconv_t(-1);
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
};

Converter& converter(bool to_utf8) {
    static Converter to_u("UTF-8", "CP932");
    static Converter to_s("CP932", "UTF-8");
    return to_utf8 ? to_u : to_s;
}

std::string convert(bool to_utf8, std::string_view in, std::string_view bad) {
    Converter& c = converter(to_utf8);
    if (c.cd == iconv_t(-1)) return std::string(in);
    std::lock_guard<std::mutex> g(c.mutex);
    iconv_t cd = c.cd;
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
            if (!to_utf8) {
                uint8_t ch = uint8_t(*src);
                skip = ch >= 0xF0 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC0 ? 2 : 1;
                if (skip > src_left) skip = src_left;
            }
            out.append(bad);
            src += skip;
            src_left -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // Back to the initial shift state for the next caller.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return out;
}

}  // namespace

void open_code_page_converters() { converter(true); }

std::string sjis_to_utf8(std::string_view sjis) { return convert(true, sjis, "\xEF\xBF\xBD"); }
std::string utf8_to_sjis(std::string_view utf8) { return convert(false, utf8, "?"); }

}  // namespace vantox
