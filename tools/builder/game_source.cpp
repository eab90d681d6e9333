#include "builder/game_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/sjis.h"

namespace vantox::builder {

namespace {

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

bool parse_game_source(const std::string& text, GameSource& out, std::string& error, const std::string& folder) {
    out.sections.clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            out.sections.push_back({trim(t.substr(1, t.size() - 2)), number, folder, {}, {}});
            continue;
        }
        if (out.sections.empty()) {
            error = "line " + std::to_string(number) + ": text before the first [section]";
            return false;
        }
        SourceSection& s = out.sections.back();
        s.raw_lines.emplace_back(number, line);
        size_t eq = line.find('=');
        if (eq != std::string::npos) s.entries.push_back({trim(line.substr(0, eq)), trim(line.substr(eq + 1)), number});
    }
    return true;
}

std::string output_file_name(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

std::string source_text_to_sjis(const std::string& value) {
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == '\\')) {
            unescaped.push_back(value[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            unescaped.push_back(value[i]);
        }
    }
    return utf8_to_sjis(unescaped);
}

bool write_build_output(const BuildOutput& out, const std::string& folder, std::string& error) {
    namespace fs = std::filesystem;
    for (const auto& [name, bytes] : out) {
        std::string relative = name;
        sjis_replace(relative, '\\', '/');
        fs::path path = fs::path(folder) / sjis_to_utf8(relative);
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace vantox::builder
