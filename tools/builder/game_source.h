#pragma once
// The readable source form of a game's data, and the build that turns it into the files the
// engine reads.
//
// The form is a text in UTF-8 made of sections:
//
//     # a comment
//     [project]
//     width = 640
//     caption = デモ
//     [error_texts]
//     101000 = 引数が正しくありません。\n改行は \n で書きます。
//
// A section starts with "[name]" on a line of its own and runs to the next one. Most sections
// are "key = value" lines; a section with a grammar of its own reads its raw lines instead.
// Each section kind has one writer (see build.cpp) that adds its output files.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantox::builder {

struct SourceEntry {
    std::string key, value;  // trimmed, UTF-8
    int line = 0;
};

struct SourceSection {
    std::string name;
    int line = 0;
    std::vector<SourceEntry> entries;  // the lines that have a '='
    std::vector<std::pair<int, std::string>> raw_lines;  // every line but comments, with its number
};

struct GameSource {
    std::vector<SourceSection> sections;
};

// Output files by game name (lower case, '\' separators, e.g. "vtbin\vte.vbn").
using BuildOutput = std::map<std::string, std::vector<uint8_t>>;

// false with a message naming the line when the text is not in the form above.
bool parse_game_source(const std::string& text, GameSource& out, std::string& error);
// Runs the writer of every section; false with a message on the first error.
bool build_game(const GameSource& source, BuildOutput& out, std::string& error);
// Writes the files under a host folder, making the folders they need.
bool write_build_output(const BuildOutput& out, const std::string& folder, std::string& error);

// Texts of the source are UTF-8 with "\n" and "\\" escapes; game data holds Shift-JIS.
std::string source_text_to_sjis(const std::string& value);

}  // namespace vantox::builder
