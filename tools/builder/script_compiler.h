#pragma once
// Compiles the readable source form of a game's scripts into the compiled data the engine
// reads: vtbin\vtc.vbn, vtt.vbn, vtt_list.vbn, vtv.vbn, vtl.vbn and one vtt%05d.vbn per script.
//
// Source form, one statement per line; '#' at the start of a line, or after a blank and
// followed by one, begins a comment:
//   command 87 wait n:0 n:0          define or redefine a command: code, name, then per argument
//                                    id its evaluation kind (n number, t text, r raw) and an
//                                    optional check kind (n:3); the built-in list covers the rest
//   var NAME TYPE [DIMS...] [= V]    a global variable (TYPE int, double or text); numbers are
//                                    given from 1000 up in order; V is a constant (text: an
//                                    expression)
//   sysvar N TYPE [DIMS...]          the definition of system variable N (those used in
//                                    expressions get one by default)
//   highest N / project N            the highest variable number / the project value of vtt.vbn
//   script N NAME                    the following lines belong to script N, named NAME
//   local NAME TYPE [DIMS...] [= V]  a variable of the current script
//   label NAME [if=D] [loop=D]       a label at the next instruction
//   CMD [ARG; ARG; ...]              an instruction; CMD is a command name or code. ARG is
//                                    ID[:T] OP EXPR (ID a number or the argument's name in
//                                    command_reference.h), with T the evaluator type (i int, d double,
//                                    s text, S text with double arithmetic; inferred when left
//                                    out) and OP one of = += -= *= /= %= &= |= ^=; or
//                                    ID -> LABEL (the record holds the label's instruction
//                                    index), or ID @ N (the index N), or ID "TEXT" (the
//                                    text's bytes as they stand, as the print command reads
//                                    its literal; escapes \n \t \\ \"; print refuses \n, as
//                                    the engine draws byte 10 as a blank: textset 11=1 is a
//                                    new line)
// Message text in a game source (UTF-8, stored as Shift-JIS):
//   textset 0="W0/msg"; 1=1; 10=40     the text layer, the typewriter, 40 ms per two-byte
//                                      character (20 per one-byte one)
//   font 4=0xFFFF00; 7=24; 8=28        colour (top of the line; 5 the bottom), size, line height
//   print 0 "こんにちは"                 literal text;  printvalue 0=score  a value
//   msgend                             shows the block and waits for a click or Enter
//   textset 11=1                       a new line in the block (print takes no \n)
// Expressions are those of expr_encoder.h.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantox::builder {

using FileSet = std::map<std::string, std::vector<uint8_t>>;  // game file name -> bytes

// An image or sound file that a script names by a literal text (the layer command's image, the
// sound command's file), so that the build can check that the game will find it.
struct NamedFile {
    int kind = 0;      // 0 image, 1 sound
    std::string name;  // Shift-JIS, as written
    uint32_t line = 0;
};

struct CompileOutput {
    FileSet files;
    std::string error;  // "line N: ..." when the source is refused
    std::map<std::string, int32_t> variable_numbers;  // name -> number (locals as "script:name")
    std::vector<NamedFile> named_files;
    std::vector<std::string> warnings;  // "line N: warning: ..."; the build goes on
    size_t script_count = 0;
    bool start_label = false;  // some script defines the label the engine starts at
    bool ok() const { return error.empty(); }
};

// checked: each if needs its endif and each loop its endloop in the script that opens it,
// laid out as the engine runs them (docs/commands.md, Blocks): targets where the layout needs
// them and no branch that can never run; a goto, gosub or task whose label is a literal text
// names a label that some script defines; an argument id is one of its command's; a literal
// lies within the values the command list gives its argument (kArgumentValues); a variable is
// not given a literal of the other kind (a text to a number, a number to a text); and no text
// between double quotes holds \", which would end it.
// Game sources are always checked ([scripts] below); tests of the engine's own errors compile
// scripts that are not.
CompileOutput compile_script_source(std::string_view source, bool checked = false);

// Scrambles the sections of a script file the way the engine unscrambles them.
void scramble_sections(std::vector<uint8_t>& script_file);

// The [scripts] section of a game source (game_source.h): its lines in the form above, in
// UTF-8, compiled into the game's script files. One such section per game.
struct SourceSection;
bool build_scripts_section(const SourceSection& section, std::map<std::string, std::vector<uint8_t>>& out,
                           std::string& error);
// The same, also giving the files the scripts name (lines of the game source), the warnings and
// whether a script defines the start label.
bool build_scripts_section(const SourceSection& section, std::map<std::string, std::vector<uint8_t>>& out,
                           std::string& error, std::vector<NamedFile>& named,
                           std::vector<std::string>* warnings = nullptr, bool* start_label = nullptr);

// Writes every file below folder, turning '\' into '/'. 0, or -1 when a file cannot be written.
int write_file_set(const FileSet& files, const std::string& folder);

}  // namespace vantox::builder
