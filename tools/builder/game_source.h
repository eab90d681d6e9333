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
//
// The section [packs] comes after the sections whose files it packs. Each line is a pack and
// the files that go into it, separated by blanks, with '/' or '\' between folders:
//
//     [packs]
//     images.vpf = bg.png sprites/ball.png
//
// A name the build has already made (e.g. vtbin/vtt.vbn) moves into the pack; any other name
// is a file beside the source text. Entries are stored uncompressed, with repair records.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builder/pack_writer.h"

namespace vantox::builder {

struct SourceEntry {
    std::string key, value;  // trimmed, UTF-8
    int line = 0;
};

struct SourceSection {
    std::string name;
    int line = 0;
    std::string folder;  // host folder of the source text, where the files it names lie
    std::vector<SourceEntry> entries;  // the lines that have a '='
    std::vector<std::pair<int, std::string>> raw_lines;  // every line but comments, with its number
};

struct GameSource {
    std::vector<SourceSection> sections;
};

// Output files by game name (lower case, '\' separators, e.g. "vtbin\vte.vbn").
using BuildOutput = std::map<std::string, std::vector<uint8_t>>;
// The output name of a file the source names with '/' separators in any letter case.
std::string output_file_name(std::string name);

// The game sources of a folder (its *.vts files) in name order; false with a message when it
// has none.
bool game_source_files(const std::string& folder, std::vector<std::string>& files, std::string& error);

// false with a message naming the line when the text is not in the form above. folder is the
// host folder of the source text (empty: the current folder).
bool parse_game_source(const std::string& text, GameSource& out, std::string& error,
                       const std::string& folder = "");
// What builds learn beyond their files, for the check made once every source of a game is
// built: the image and sound files scripts name by literal texts, and every file a build made,
// whether a pack took it or not.
struct NamedFileUse {
    int kind = 0;        // 0 image, 1 sound
    std::string name;    // UTF-8, as written
    std::string source;  // the source file's name, as set in BuildNotes when it was built
    int line = 0;
    std::string folder;  // host folder of the source text
};
struct SectionPlace {
    std::string source;  // empty: no source has the section
    int line = 0;
};
struct BuildNotes {
    std::string source;  // set by the caller before each source is built
    std::vector<NamedFileUse> uses;
    std::set<std::string> made;  // output names
    std::vector<std::string> warnings;  // "SOURCE: line N: warning: ..." of the scripts
    // The first of each section the engine needs to start, and whether a script defines the
    // label it starts at.
    SectionPlace project, scripts, first;
    bool start_label = false;
};

// Runs the writer of every section; false with a message on the first error. packs_loose: the
// files of [packs] stay single files of the output. notes, when given, gathers the above.
bool build_game(const GameSource& source, BuildOutput& out, std::string& error, bool packs_loose = false,
                BuildNotes* notes = nullptr);
// A warning ("SOURCE: line N: warning: ...") for each named file that the game will not find
// under any extension of its kind: none beside the source (letter case ignored, as the engine
// matches), none the build made. The engine then shows one transparent pixel for an image and
// leaves a sound unloaded, which a game may mean; so these never stop a build.
std::vector<std::string> missing_file_warnings(const BuildNotes& notes);
// The refusal ("SOURCE: line N: ...") of a game the engine could not start: no [project] (the
// engine reads its settings first), no [scripts], or no script defines the label it starts at;
// empty when it can start. Made once every source of the game is built.
std::string game_start_refusal(const BuildNotes& notes);
// The whole game as one executable: the engine's own image (without any pack it already
// carries) with the build's files in one appended pack, which the engine then reads as its only
// pack. The player's settings and save files are left out (the engine keeps them beside itself;
// their names go to left_out) and `out` is emptied. A non-empty preview (a BMP file) makes it a
// screen saver. The modules go inside too, for the engine to load from its own file. Build with
// packs_loose: a pack inside the pack would not be read.
bool write_single_file_game(std::span<const uint8_t> engine, BuildOutput& out, std::span<const uint8_t> preview,
                            std::vector<uint8_t>& exe, std::vector<std::string>& left_out, std::string& error,
                            std::span<const CarriedModuleFile> modules = {});
// Writes the files under a host folder, making the folders they need.
bool write_build_output(const BuildOutput& out, const std::string& folder, std::string& error);

// Where a comment after a statement starts: a '#' outside quotes with a blank (or the line's
// start) before it and a blank or the line's end after it ("#name" is a reference, not a
// comment); the line's length when there is none. sjis: the text is Shift-JIS, not UTF-8.
size_t comment_start(std::string_view line, bool sjis);

// Texts of the source are UTF-8 with "\n" and "\\" escapes; game data holds Shift-JIS.
std::string source_text_to_sjis(const std::string& value);

}  // namespace vantox::builder
