#include "builder/reference_doc.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "base/format_constants.h"
#include "base/sjis.h"
#include "builder/block_examples.h"
#include "builder/command_reference.h"
#include "builder/error_texts.h"
#include "builder/worked_patterns.h"
#include "core/error_codes.h"
#include "core/error_meanings.h"

namespace vantox::builder {

namespace {

// A table cell: one line, with '|' escaped and line breaks written as \n, as [error_texts] takes them.
std::string cell(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '|') out += "\\|";
        else out += c;
    }
    return out.empty() ? "—" : out;
}

const char* kind_name(char kind) { return kind == 't' ? "text" : kind == 'r' ? "expression" : "number"; }

constexpr const char* kIntroduction = R"(# vantox command reference

Generated from the builder's command table (`tools/builder/command_reference.cpp`) and the
engine's own texts; do not edit by hand. `cmake --build build/test --target reference_doc`
writes it again, and a test fails when it differs from the tables.

## Writing scripts

A game source (`*.vts`, UTF-8) is built by `vtbuild SOURCE OUTPUT-FOLDER` (see the README). Its
`[scripts]` section holds the scripts, one statement a line; `#` starts a comment, at the start
of a line or after a blank:

    [scripts]
    var score int = 0                 # a global variable: int, double or text
    script 0 main.txt                 # the lines below belong to script 0, named main.txt
    label SYSTEM_START                # the game starts here
    layer path = "bg"; image = "bg"; order = 1
    let 0 = score; 1 += 10
    end

An instruction is a command name (or code) and its arguments, separated by `;`. Each argument
is `ID = EXPRESSION`, where ID is the argument's name from the tables below or its number
(`layer 0 = "bg"` is `layer path = "bg"`). In place of `=` an argument may take `+= -= *= /= %=
&= |= ^=` where the command combines it with the current value (`layer path = "ball"; x += 4`).
Expressions: numbers (`42`, `0xFF0000`, `1.5`), texts in quotes, variables, `$N` system
variables (below), `x[i]` elements, and the operators `|| && | ^ & == != < > <= >= + - * / %`.
Texts in the source are stored as Shift-JIS: a character Shift-JIS cannot hold is an error.
A text is written in `"..."` or `'...'`; `\n` is a new line and `\\` a backslash. In an
expression `\"` ends a `"..."` text, so a text that holds a double quote is written in single
quotes: `'He said "yes"'` (where `\"` is a quote too). In `print 0 "..."`, `\"` puts a quote in
the text.

The name after the script's number (`main.txt` above) is the script's own: the error box and the
run-time notes on the terminal and in `info.txt` name a place as that name and the line
(`main.txt line 12: ...`; in development mode a source of one script takes the source file's
name, `game.vts`), `taskinfo script` reads it, and a task's saved state (`taskinfo state`) finds
its script again by it, so a script keeps its name once games have been saved.

Blocks (`if`, `elseif`, `else`, `loop`) are written with jump targets, `ID -> LABEL` for the
place of a label of the same script and `ID @ 0` for none: see [Blocks](#blocks) for their layout,
with examples. Message text: `print 0 "text"` adds text to the message
block and `msgend` shows it and waits for a click or a key (see `textset` and `font`).

Kinds: *number* arguments are evaluated as numbers, *text* arguments as texts, *expression*
arguments are kept for the command (a target variable, a value of any type). An argument an
instruction leaves out has the default shown; "—" means that it does nothing when left out.
Style commands (`font`) keep the current value of an argument left out: their defaults are the
values at start.
"Selector" arguments of the info commands pick what is read: give one, with any value (`1`).
A `result` argument names the variable or element the command writes (`result = name`,
`result = names[2]`): its kind is *number*, yet a text answer (a window title, a script, sound
or mask name, a menu text) goes into a text variable as it is:

    var title text
    windowinfo window = 0; title = 1; result = title
)";

// Source lines as an indented block.
void code_block(std::string& md, const char* source) {
    for (const char* p = source; *p;) {
        const char* eol = p;
        while (*eol && *eol != '\n') ++eol;
        md += (eol == p ? "" : "    ") + std::string(p, eol) + "\n";
        p = *eol ? eol + 1 : eol;
    }
}

void source_sections(std::string& md) {
    md += R"(
## The sections of a game source

A source is made of sections, each from a line `[name]` to the next; `#` starts a comment. Each
section builds files of the game:

| section | builds | lines |
|---|---|---|
| [project] | `vtbin\vtcfg.vbn`, the game's settings | `key = value` (see Project and player settings) |
| [settings] | `vtcfg.dat`, the player's settings | `key = value` (the same) |
| [error_texts] | `vtbin\vte.vbn`, the error texts | `code = text`, `\n` for a new line (see Error codes) |
| [scripts] | the compiled scripts in `vtbin` | the statements below |
| [sounds] | sounds made from notes | `NAME = FORMAT RATE CHANNELS NOTE-MS HZ HZ ...` |
| [movies] | test movies (a pattern with a tone) | `NAME = WIDTHxHEIGHT FRAMES-PER-SECOND SECONDS TONE-HZ` |
| [saves] | save files, as a game's Save would write them | `file = NAME`, then `SLOT = VALUE` lines |
| [packs] | packs of files, after the sections whose files they take | `PACK = FILE FILE ...` |

The statements of `[scripts]`, one a line:

| statement | meaning |
|---|---|
| `var NAME TYPE [SIZE ...] [= VALUE]` | a variable of every script: TYPE `int`, `double` or `text`, up to eight sizes for an array (`var flags int 10 4`), a start value |
| `local NAME TYPE [SIZE ...] [= VALUE]` | the same, seen only by the current script |
| `script N NAME` | the lines below are script N, named NAME (in error reports and saved tasks) |
| `project N` | the project value, `$72` |
| `label NAME` | a label at the next instruction |
| `COMMAND ARG; ARG; ...` | an instruction (see Writing scripts); an argument is `ID = EXPRESSION` or another operator, `ID -> LABEL`, `ID @ N`, or for `print` the text in quotes |

`[sounds]`: FORMAT is `wav8`, `wav16` or `ogg`; each note is a sine of that many milliseconds at
that pitch (0 Hz a rest), with soft edges so that a tune loops without a click:

    [sounds]
    music.ogg = ogg 44100 2 250 523 659 784 659
    click.wav = wav16 22050 1 30 2000

`[movies]` (made by the `ffmpeg` tool, MPEG-1; TONE-HZ 0 for none):

    [movies]
    opening.mpg = 320x240 25 4 660

`[saves]`: `file = NAME` starts a file (below the output folder, `save/demo.sd`); each `SLOT =
VALUE` line is a slot as `save` writes it: one element, a whole variable (its sizes in brackets,
the elements in storage order), or an image (width x height, then one AARRGGBB pixel each):

    [saves]
    file = save/demo.sd
    1 = int 5
    2 = int[2,3] 1 2 3 4 5 6
    3 = double[2] 0.5 -1
    4 = text "ボール" "\n"
    5 = image 2x1 ff0000ff 00ff00ff

`vtbuild --dump-save FILE` prints a save file as text.
)";
}

void expressions(std::string& md) {
    md += R"(
## Expressions

One expression computes in one arithmetic, chosen from what the whole expression holds: in
integers, unless a decimal constant (`0.5`, `2.0`) or a `double` variable (or system variable)
appears anywhere in it; then all of it computes in decimals. Only an index (`x[i + 1]`) is
always computed in integers. So in a decimal expression `7 / 2` gives 3.5, `str(count)` of an
integer 7 gives "7.000000" (a decimal is written with six places), and `%`, `&`, `|` and `^` do
nothing: each gives its left operand as it is (`7.5 % 2.0` is 7.5). A number argument takes the
value of a decimal expression cut toward zero. The way round is two statements, each in one
arithmetic:

    let 0 = line; 1 = "Found " + str(count)          # "Found 7": integers
    let 0 = line; 1 = line + ", rate " + str(rate)   # "Found 7, rate 0.500000"

(See the worked pattern "Numbers in a text".) `printvalue` of a text expression that holds a
decimal prints nothing at all: make the text with `let` first and print the variable.

Division by zero gives 0, in integers and in decimals (`7 / 0`, `7.5 / 0.0`), and so does the
remainder by zero in integers (`7 % 0`); neither is an error. In integers `/` cuts toward zero
and `%` takes the sign of its left operand (`-7 / 2` is -3, `-7 % 2` is -1).
)";
}

void blocks(std::string& md) {
    md += R"(
## Blocks

An `if`, `elseif` or `loop` names the places it jumps to with labels of the same script, and the
engine runs the block by them, so they follow one layout; the builder refuses any other, naming
the line.

- `if condition = ...; next -> LABEL; end -> LABEL`, in this order. When the condition holds, the
  first branch runs; otherwise the script goes on at `next`, a label just before the `elseif`
  that starts the next branch, or at the endif when no branch follows (`next @ 0`). `end` is a
  label just before the `endif`.
- `else` ends a branch that another branch follows: it jumps to the endif. It does not start the
  else branch, and a line after it other than `elseif` or `endif` can never run.
- Each further branch starts with `elseif`, just after the `else` that ends the branch before it,
  and the label the branch before names as its `next` goes between the two. `elseif condition =
  ...; next -> LABEL` (or `next @ 0`) tests its own condition; `elseif` with no arguments is the
  plain else branch, taken when no branch before it was, and comes last.
- `loop count = N; end -> LABEL` runs its body N times (-1: until `break`), `end` being a label
  just before the `endloop`. `break` leaves the loop and `continue` starts its next pass, from
  anywhere in the body, inside an if too; `$32` is the pass, from 1.

Each example below is built and run by the engine's tests with the values shown.
)";
    for (const BlockExample& x : block_examples()) {
        md += std::string("\n### ") + x.title + "\n\n" + x.explanation + "\n\n";
        code_block(md, x.source);
        md += std::string("\n| ") + x.input;
        for (const char* r : x.results) md += std::string(" | ") + r + " after";
        md += " |\n|---";
        for (size_t k = 0; k < x.results.size(); ++k) md += "|---";
        md += "|\n";
        for (const std::vector<int64_t>& run : x.runs) {
            for (int64_t v : run) md += "| " + std::to_string(v) + " ";
            md += "|\n";
        }
    }
}

void patterns(std::string& md) {
    md += R"(
## Worked patterns

The pieces of a whole game, each a game of its own: the engine's tests build each one and play it
as its table says (the clicks at a place of window 0, a new start of the program), checking what
each step leaves. The patterns click with two routines: `CLICKED` hit-tests a button, `WAIT_CLICK`
waits for a click anywhere. A game writes them once, in any script:

)";
    code_block(md, click_routine());
    for (const WorkedPattern& p : worked_patterns()) {
        md += std::string("\n### ") + p.title + "\n\n" + p.explanation + "\n\n";
        code_block(md, p.source);
        md += "\n";
        if (p.uses_click_routine) md += "With the routines above. ";
        if (!p.images.empty()) md += "The pictures it names, each of one colour:";
        for (size_t k = 0; k < p.images.size(); ++k) {
            char colour[16];
            std::snprintf(colour, sizeof colour, "0x%06X", unsigned(p.images[k].colour));
            md += std::string(k ? ", `" : " `") + p.images[k].name + "` (" + std::to_string(p.images[k].width) +
                  " x " + std::to_string(p.images[k].height) + ", " + colour + ")";
        }
        if (!p.images.empty()) md += ".";
        md += "\n\n| the player | then |\n|---|---|\n";
        for (const PatternStep& step : p.steps) {
            std::string then;
            for (const char* c : step.then) then += std::string(then.empty() ? "`" : ", `") + c + "`";
            std::string at = step.click_x >= 0
                                 ? " (at " + std::to_string(step.click_x) + ", " + std::to_string(step.click_y) + ")"
                                 : "";
            md += std::string("| ") + step.player + at + " | " + cell(then) + " |\n";
        }
    }
}

void commands(std::string& md) {
    md += "\n## Commands\n\n| code | name | what it does |\n|---|---|---|\n";
    for (const CommandReference& c : command_reference())
        md += "| " + std::to_string(c.code) + " | [" + c.name + "](#" + std::to_string(c.code) + "-" + c.name +
              ") | " + cell(c.meaning) + " |\n";
    for (const CommandReference& c : command_reference()) {
        md += "\n### " + std::to_string(c.code) + " " + c.name + "\n\n" + c.meaning + "\n";
        if (c.arguments.empty()) {
            md += "\nNo arguments.\n";
            continue;
        }
        md += "\n| id | name | kind | default | meaning |\n|---|---|---|---|---|\n";
        for (const ArgumentReference& a : c.arguments) {
            std::string ids = std::to_string(a.id), names = argument_row_name(a, a.id);
            if (a.last_id != a.id) {
                ids += "–" + std::to_string(a.last_id);
                names += " … " + argument_row_name(a, a.last_id);
            }
            md += "| " + ids + " | " + names + " | " + kind_name(a.kind) + " | " + cell(a.default_value) + " | " +
                  cell(a.values.empty() ? a.meaning : std::string(a.meaning) + " " + a.values) + " |\n";
        }
    }
}

void system_variables(std::string& md) {
    md += R"(
## System variables

Read as `$N` in expressions (`$80`, `$92[13]`); the writable ones are set with `let 0 = $N; 1 = value`.
Written from the engine's table of them (`src/script/system_variables.h`); a number not listed
reads as 0.

| number | name | type | access | meaning |
|---|---|---|---|---|
)";
    for (const SystemVariableReference& v : system_variable_reference()) {
        std::string n = std::to_string(v.number);
        if (v.last_number != v.number) n += "–" + std::to_string(v.last_number);
        md += "| " + n + " | " + v.name + " | " + v.type + " | " + v.access + " | " + cell(v.meaning) + " |\n";
    }
    md += R"(
Keys are numbered as on a PC keyboard: 1 left mouse button, 2 right button, 4 middle button,
8 Backspace, 9 Tab, 13 Enter, 16 Shift, 17 Ctrl, 18 Alt, 27 Esc, 32 space, 33 Page Up, 34 Page
Down, 35 End, 36 Home, 37 left, 38 up, 39 right, 40 down, 45 Insert, 46 Delete, 48–57 the digits
0–9, 65–90 the letters A–Z, 112–123 F1–F12. `$92[13]` (or `$108`, that is 95 + 13) is the number
of frames Enter has been held: 1 on the frame it was pressed.
)";
}

void labels(std::string& md) {
    md += R"(
## Labels the engine looks for

| label | meaning |
|---|---|
| SYSTEM_START | Where the game starts: the task "SYSTEM" runs from this label. A source without it does not start. |

There are no other labels the engine looks for: no error label and no end label. A script error
shows the error box with the script's file and line, and a fatal one ends the game. The game
ends when the `end` command runs or the player closes window 0 and answers Yes to the engine's
question "終了します。よろしいですか？" ("The game ends. Are you sure?"). `window` close_mode
changes that: 2 ends the game unasked, and 0 hands the close to the script through `$67` (see
the worked pattern "The game's own quit question").
)";
}

void settings(std::string& md) {
    md += R"(
## Project and player settings

`[project]` builds `vtbin\vtcfg.vbn`, the game's own settings; `[settings]` builds `vtcfg.dat`, the
player's settings beside the engine. Each is a `key = value` line.

| section | key | default | meaning |
|---|---|---|---|
)";
    for (const SettingReference& s : setting_reference()) {
        // The ranges the engine's loader and the build's check share.
        std::string meaning = s.meaning;
        for (const auto& r : formats::project_settings::kRanges)
            if (std::string_view(s.section) == "project" && std::string_view(s.key) == r.key)
                meaning += " The engine takes " + std::to_string(r.min) + " to " + std::to_string(r.max) +
                           (r.offset == formats::project_settings::kTickMode ? "" : "; width and height both 0 give the desktop's size") +
                           ": the builder refuses others.";
        md += std::string("| [") + s.section + "] | " + s.key + " | " + cell(s.default_value) + " | " + cell(meaning) +
              " |\n";
    }
}

void error_texts(std::string& md) {
    md += R"(
## Error codes

The texts a game shows for the errors it can meet. Codes marked *engine* have texts built into
the engine; the others are the standard texts the builder writes into `vtbin\vte.vbn`, and a
game's `[error_texts]` section may give its own (`101000 = text`, `\n` for a new line; `%s` and
`%d` take the values the engine passes, in order). A source without `[error_texts]` gets the
standard texts. The meaning column says in English what each text says; the engine also writes
every report as one line on standard error and in `info.txt`
(`vantox: main.txt line 12: error 108180: TEXT`).

| code | text | meaning | from |
|---|---|---|---|
)";
    std::map<uint32_t, std::pair<std::string, const char*>> rows;
    for (const DefaultErrorText& d : default_error_texts()) rows[d.code] = {d.text, "builder"};
    for (const EngineErrorText& t : engine_error_texts()) rows[t.code] = {sjis_to_utf8(t.text), "engine"};
    for (const auto& [code, row] : rows)
        md += "| " + std::to_string(code) + " | " + cell(row.first) + " | " + cell(error_meaning(int32_t(code))) + " | " +
              row.second + " |\n";
}

}  // namespace

std::span<const EngineErrorText> engine_error_texts() {
    // The licence notice is a built-in text but no error.
    static const std::vector<EngineErrorText> listed = [] {
        std::vector<EngineErrorText> out;
        for (const BuiltinErrorText& t : kBuiltinErrorTexts)
            if (t.code != kErrLicenceNotice) out.push_back({uint32_t(t.code), t.text});
        return out;
    }();
    return listed;
}

std::string reference_markdown() {
    std::string md = kIntroduction;
    source_sections(md);
    expressions(md);
    blocks(md);
    patterns(md);
    commands(md);
    system_variables(md);
    labels(md);
    settings(md);
    error_texts(md);
    return md;
}

}  // namespace vantox::builder
