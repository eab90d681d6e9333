#pragma once
// printf-style formatting of texts that come from game data (error texts, log lines). The
// format is untrusted: each conversion consumes the next argument actually passed, printed by
// its real type; a conversion with no argument left is printed as written. Nothing is read
// that was not passed.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace vantox {

struct FormatArg {
    enum Kind { Int, Double, Text } kind;
    int64_t i = 0;
    double d = 0;
    std::string_view s;

    FormatArg(std::string_view v) : kind(Text), s(v) {}
    FormatArg(const char* v) : kind(Text), s(v ? v : "") {}
    FormatArg(const std::string& v) : kind(Text), s(v) {}
    FormatArg(double v) : kind(Double), d(v) {}
    FormatArg(float v) : kind(Double), d(v) {}
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    FormatArg(T v) : kind(Int), i(int64_t(v)) {}
};

std::string format_text(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace vantox
