/*
 * Scans a printf-style format, copying plain text and passing each recognised conversion to
 * snprintf. Each conversion gets a rebuilt spec: the flags, a capped width and precision, and a
 * length modifier chosen from the argument's real kind. Length modifiers written in the format are
 * dropped. A conversion with '*', an unknown letter or no argument left is copied through as
 * written and uses up no argument.
 */
#include "base/format.h"

#include <cstdio>

namespace vantox {

namespace {

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <class T>
void append_printf(std::string& out, const std::string& spec, T v) {
    // The first call only measures. The second writes into out with one extra byte for snprintf's
    // NUL, which the last resize drops. A non-positive length appends nothing.
    int n = std::snprintf(nullptr, 0, spec.c_str(), v);
    if (n <= 0) return;
    size_t at = out.size();
    out.resize(at + size_t(n) + 1);
    std::snprintf(out.data() + at, size_t(n) + 1, spec.c_str(), v);
    out.resize(at + size_t(n));
}

// Prints one argument for the conversion letter conv with the flags, width and precision in
// spec (which holds '%' and those parts only, never a length modifier).
void print_one(std::string& out, std::string spec, char conv, const FormatArg& a) {
    switch (conv) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': {
        // Text given to an integer conversion is appended as it is, without flags or width.
        if (a.kind == FormatArg::Text) { out.append(a.s); return; }
        int64_t v = a.kind == FormatArg::Int ? a.i : int64_t(a.d);
        if (conv == 'c') { out.push_back(char(v)); return; }
        if (conv == 'd' || conv == 'i') {
            append_printf(out, spec + "lld", (long long)v);
        } else {
            append_printf(out, spec + "ll" + conv, (unsigned long long)v);
        }
        return;
    }
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': {
        if (a.kind == FormatArg::Text) { out.append(a.s); return; }
        append_printf(out, spec + conv, a.kind == FormatArg::Double ? a.d : double(a.i));
        return;
    }
    default:  // 's'
        // The copy gives snprintf a NUL-terminated string, which a string_view need not be.
        // Numbers given to 's' print as %lld or %g with the same flags.
        if (a.kind == FormatArg::Text) append_printf(out, spec + "s", std::string(a.s).c_str());
        else if (a.kind == FormatArg::Int) append_printf(out, spec + "lld", (long long)a.i);
        else append_printf(out, spec + "g", a.d);
        return;
    }
}

}  // namespace

std::string format_text(std::string_view f, std::initializer_list<FormatArg> args) {
    std::string out;
    auto next = args.begin();
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c != '%') { out.push_back(c); ++i; continue; }
        size_t start = i++;
        if (i < f.size() && f[i] == '%') { out.push_back('%'); ++i; continue; }
        std::string spec = "%";
        while (i < f.size() && is_flag(f[i])) spec.push_back(f[i++]);
        // Widths and precisions are capped so one conversion cannot ask for a huge buffer.
        auto number = [&] {
            size_t digits = 0;
            while (i < f.size() && is_digit(f[i])) {
                // Only the first three digits are kept, so "%12345d" prints with width 123.
                if (digits++ < 3) spec.push_back(f[i]);
                ++i;
            }
        };
        bool star = false;
        if (i < f.size() && f[i] == '*') { star = true; ++i; } else number();
        if (i < f.size() && f[i] == '.') {
            spec.push_back(f[i++]);
            if (i < f.size() && f[i] == '*') { star = true; ++i; } else number();
        }
        while (i < f.size() && (f[i] == 'l' || f[i] == 'h' || f[i] == 'z' || f[i] == 'j' || f[i] == 't' ||
                                f[i] == 'L' || f[i] == 'q')) ++i;
        // The I64 prefix is skipped like the other length modifiers.
        if (f.substr(i, 3) == "I64") i += 3;
        // A format that ends inside a conversion is copied from its '%' onward.
        if (i >= f.size()) { out.append(f.substr(start)); break; }
        char conv = f[i++];
        static constexpr std::string_view known = "diuxXocfFeEgGs";
        // For example, "%*d" with the argument 5 prints "%*d" and leaves 5 for the next
        // conversion.
        if (star || known.find(conv) == std::string_view::npos || next == args.end()) {
            out.append(f.substr(start, i - start));
            continue;
        }
        print_one(out, spec, conv, *next++);
    }
    return out;
}

}  // namespace vantox
