#include "core/error_meanings.h"

namespace vantox {

std::string error_meaning_in_line(int32_t code) {
    std::string_view meaning = error_meaning(code);
    std::string out;
    int depth = 0;
    for (char c : meaning) {
        if (c == '(') ++depth;
        if (depth == 0) out += c;
        if (c == ')' && depth > 0) --depth;
    }
    // Blanks left where a bracket stood: " (name) is" and " (name)." leave one blank or none.
    std::string line;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == ' ' && (i + 1 == out.size() || out[i + 1] == ' ' || out[i + 1] == '.' || out[i + 1] == ':' ||
                              out[i + 1] == ','))
            continue;
        line += out[i];
    }
    if (!line.empty() && line.back() == '.') line.pop_back();
    // "The label" and "A PNG image" begin in lower case; "PNG" alone stays.
    if (line.size() > 1 && line[0] >= 'A' && line[0] <= 'Z' && !(line[1] >= 'A' && line[1] <= 'Z'))
        line[0] = char(line[0] - 'A' + 'a');
    return line;
}

}  // namespace vantox
