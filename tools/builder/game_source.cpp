/*
 * Turns the UTF-8 source text into sections, each with its `key = value` entries and its raw
 * lines. It refuses any line whose text Shift-JIS cannot hold, which is how game text is stored.
 * Helpers find where a statement's trailing comment starts, map source names to output names and
 * unescape texts into Shift-JIS. `write_build_output` writes the built files under a host folder.
 * `parse_game_source` calls `comment_start` on `[scripts]` lines, so a script's trailing comment
 * is never checked.
 */
#include "builder/game_source.h"

#include <algorithm>
#include <cstdio>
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

std::string code_point_name(std::string_view ch) {
    // Keeps the payload bits of the UTF-8 lead byte for the sequence length and adds 6 bits per
    // continuation byte: "é" (C3 A9) gives (0x03<<6)|0x29 = 0xE9, "U+00E9".
    uint32_t cp = uint8_t(ch[0]) & (ch.size() == 2 ? 0x1F : ch.size() == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < ch.size(); ++k) cp = (cp << 6) | (uint8_t(ch[k]) & 0x3F);
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
    return buf;
}

// Game text is stored as Shift-JIS, where a character it cannot hold would become '?' without
// a word: the first such character of text, with its column, refuses the line.
bool check_sjis_text(std::string_view text, int line, std::string& error) {
    std::string converted = utf8_to_sjis(text);
    // If converting added no '?' beyond those already in the text, every character converted, and
    // the scan below is skipped.
    if (std::count(converted.begin(), converted.end(), '?') == std::count(text.begin(), text.end(), '?')) return true;
    size_t column = 1;
    // `column` advances once per character, not per byte, so a three-byte character counts as one
    // column.
    for (size_t i = 0; i < text.size(); ++column) {
        uint8_t c = uint8_t(text[i]);
        // A continuation byte or an invalid lead gives n = 0, which is reported as not UTF-8.
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool whole = n > 0 && i + n <= text.size();
        for (size_t k = 1; whole && k < n; ++k) whole = (uint8_t(text[i + k]) & 0xC0) == 0x80;
        std::string where = "line " + std::to_string(line) + ": column " + std::to_string(column) + ": ";
        if (!whole) {
            error = where + "the text is not UTF-8";
            return false;
        }
        std::string_view ch = text.substr(i, n);
        // Only multi-byte characters are tested: a character with no Shift-JIS form converts alone
        // to exactly "?".
        if (n > 1 && utf8_to_sjis(ch) == "?") {
            error = where + "the character " + std::string(ch) + " (" + code_point_name(ch) +
                    ") cannot be stored: game text is Shift-JIS (CP932), which has no such character";
            return false;
        }
        i += n;
    }
    return true;
}

}  // namespace

bool game_source_files(const std::string& folder, std::vector<std::string>& files, std::string& error) {
    namespace fs = std::filesystem;
    // Cleared first, so a failure leaves an empty list.
    files.clear();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".vts") files.push_back(entry.path().string());
    // An unreadable folder and a folder without *.vts files give the same message; the extension
    // match is case-sensitive, so ".VTS" is not taken.
    if (ec || files.empty()) {
        error = folder + ": no game source (*.vts) found";
        return false;
    }
    // `directory_iterator` order is unspecified; sorting makes the build order name order.
    std::sort(files.begin(), files.end());
    return true;
}

bool parse_game_source(const std::string& text, GameSource& out, std::string& error, const std::string& folder) {
    out.sections.clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        // A header is a trimmed line from '[' to ']', and its name is trimmed too: "[ packs ]"
        // gives "packs".
        if (t.front() == '[' && t.back() == ']') {
            out.sections.push_back({trim(t.substr(1, t.size() - 2)), number, folder, {}, {}});
            continue;
        }
        if (out.sections.empty()) {
            error = "line " + std::to_string(number) + ": text before the first [section]";
            return false;
        }
        SourceSection& s = out.sections.back();
        std::string_view text = line;
        // In `[scripts]` a trailing comment is cut only for the Shift-JIS check, so it may hold
        // any character; `raw_lines` still keeps it.
        if (s.name == "scripts") text = text.substr(0, comment_start(text, false));
        if (!check_sjis_text(text, number, error)) return false;
        s.raw_lines.emplace_back(number, line);
        // The split is at the first '=', so "a = b=c" gives key "a" and value "b=c"; this holds
        // for lines of any section, `[scripts]` included.
        size_t eq = line.find('=');
        if (eq != std::string::npos) s.entries.push_back({trim(line.substr(0, eq)), trim(line.substr(eq + 1)), number});
    }
    return true;
}

size_t comment_start(std::string_view line, bool sjis) {
    // Past the line's end counts as blank, so a '#' that ends the line can start a comment.
    auto blank = [&](size_t i) { return i >= line.size() || line[i] == ' ' || line[i] == '\t' || line[i] == '\r'; };
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            // A trail byte of a two-byte character may look like '\\'.
            if ((sjis && is_sjis_lead(uint8_t(c))) || c == '\\') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        // "x = 1 # note" returns the index of '#'; in "goto #label" the '#' has 'l' after it, so
        // it is no comment.
        if (c == '"' || c == '\'') quote = c;
        else if (c == '#' && (i == 0 || blank(i - 1)) && blank(i + 1)) return i;
    }
    // An unclosed quote hides every later '#'.
    return line.size();
}

std::string output_file_name(std::string name) {
    // "Sprites/Ball.PNG" becomes "sprites\ball.png".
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
        // The name is Shift-JIS, where a trail byte may equal '\\'; it becomes a UTF-8 host path
        // below.
        sjis_replace(relative, '\\', '/');
        fs::path path = fs::path(folder) / sjis_to_utf8(relative);
        std::error_code ec;
        // A failure here is not checked itself: it shows up as the stream failing after the write.
        fs::create_directories(path.parent_path(), ec);
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // One check covers both a failed open and a failed write; files written before the failing
        // one stay on disk.
        if (!f) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace vantox::builder
