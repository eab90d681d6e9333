/*
 * Compiles script source text in Shift-JIS into the engine's binary files. Compiler::run reads the
 * source line by line: declaration lines fill the variable and command tables, script and label
 * lines open scripts and record instruction indexes, and instruction lines become Instructions
 * whose arguments are still text. After the last line it runs, when checked, the literal label and
 * literal kind checks, and emit_all then encodes every expression and writes one scrambled file
 * per script, plus the command list, variable table, script list, variable definitions and a
 * CRC-ordered label table. Labels resolve only at emit time, so an instruction may name a label
 * defined further down.
 */
#include "builder/script_compiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "base/byte_reader.h"
#include "base/crc32.h"
#include "base/format_constants.h"
#include "base/sjis.h"
#include "builder/command_reference.h"
#include "builder/expr_encoder.h"
#include "builder/game_source.h"
#include "script/command_list.h"

namespace vantox::builder {

namespace f = formats;

namespace {

// One argument row of the command list: kind is 1 for the reference's 't' kind, 2 for 'r' and 0
// otherwise (or the number a command line gives), and check is written beside it as given.
struct ArgDef {
    std::string name;
    uint8_t kind = 0;
    uint8_t check = 0;
};
struct CommandDef {
    std::string name;
    std::vector<ArgDef> args;
};

// The commands with their argument names and kinds, from the builder's reference table.
std::vector<CommandDef> default_commands() {
    // One entry per command code, indexed by code; a code the reference leaves out keeps an empty
    // name and no arguments. A row covering ids id..last_id becomes one ArgDef per id, so a row's
    // position in args is the id instructions use for it.
    std::vector<CommandDef> c(f::kCommandCodes);
    for (const CommandReference& r : command_reference()) {
        CommandDef& d = c[size_t(r.code)];
        d.name = r.name;
        for (const ArgumentReference& a : r.arguments)
            for (int id = a.id; id <= a.last_id; ++id)
                d.args.push_back({argument_row_name(a, id), uint8_t(a.kind == 't' ? 1 : a.kind == 'r' ? 2 : 0), 0});
    }
    return c;
}

// A variable to define: var and local give numbers from 1000 up, and system variables stay below
// 1000.
struct Variable {
    std::string name;
    int32_t number = 0;
    uint8_t scope = 1;  // 1 global, 2 script
    uint16_t script = 0;
    uint8_t type = 1;
    std::vector<uint32_t> dims;
    std::string initial;  // source text of the initial value
};

// One argument as written. op is the index into instruction_statement's operator table ('=' is 0,
// '^=' is 8), and a jump target is either a label name or an instruction index, never both.
struct Arg {
    uint8_t id = 0;
    uint8_t type = 0;  // 0: infer
    uint8_t op = 0;
    std::string expr;
    std::optional<std::string> literal;  // bytes stored as they stand instead of code
    std::string target_label;
    std::optional<uint32_t> target_index;
};

struct Instruction {
    uint8_t code = 0;
    std::vector<Arg> args;
    uint32_t line = 0;
};

// index is the script's instruction count when the label line is read, so a label points at the
// instruction that follows it.
struct Label {
    std::string name;
    uint16_t script = 0;
    uint32_t index = 0;
    uint8_t if_depth = 0, loop_depth = 0;
};

// local_labels maps this script's label names to instruction indexes, for -> targets.
struct Script {
    uint16_t number = 0;
    std::string name;
    std::vector<Instruction> instructions;
    std::map<std::string, uint32_t> local_labels;
};

// Little-endian writers for every output file.
void put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void put32(std::vector<uint8_t>& b, uint32_t v) { for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k))); }
void put64(std::vector<uint8_t>& b, uint64_t v) { for (int k = 0; k < 8; ++k) b.push_back(uint8_t(v >> (8 * k))); }
void zeros(std::vector<uint8_t>& b, size_t n) { b.insert(b.end(), n, 0); }

std::string trim(std::string_view s) {
    size_t a = 0, z = s.size();
    while (a < z && std::isspace(uint8_t(s[a]))) ++a;
    while (z > a && std::isspace(uint8_t(s[z - 1]))) --z;
    return std::string(s.substr(a, z - a));
}

std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::istringstream in{std::string(s)};
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Splits instruction arguments at ';' outside quotes and braces.
std::vector<std::string> split_args(std::string_view s) {
    // Inside quotes a backslash or a Shift-JIS lead byte takes the next byte with it, so an
    // escaped quote, or a trail byte equal to a backslash, cannot end the text early. An empty
    // last piece is dropped, but an empty piece between two ';' is kept: "a;;b" gives a, an empty
    // piece, and b.
    std::vector<std::string> out;
    std::string cur;
    char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            cur += c;
            if ((c == '\\' || is_sjis_lead(uint8_t(c))) && i + 1 < s.size()) cur += s[++i];
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        if (c == ';') {
            out.push_back(trim(cur));
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!trim(cur).empty()) out.push_back(trim(cur));
    return out;
}

// A quoted literal: \n, \t, \\ and \" are escapes; two-byte characters are copied whole.
bool parse_literal(std::string_view r, std::string& out) {
    if (r.size() < 2 || r.front() != '"' || r.back() != '"') return false;
    for (size_t i = 1; i + 1 < r.size(); ++i) {
        char c = r[i];
        // The i + 2 bound keeps the closing quote from being taken as a second byte, so a
        // backslash just before the closing quote is kept as a plain byte.
        if (is_sjis_lead(uint8_t(c)) && i + 2 < r.size()) {
            out += c;
            out += r[++i];
        } else if (c == '\\' && i + 2 < r.size()) {
            char n = r[++i];
            out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else if (c == '"') {
            return false;
        } else {
            out += c;
        }
    }
    return true;
}

// The code of an expression that is one token with no variable in it (a literal), or nullopt.
std::optional<std::vector<uint8_t>> literal_token(const std::string& expr) {
    std::string error;
    // The lookup knows no variable, so any variable name makes encoding fail. The code is one
    // token when byte 0 is the opcode, bytes 1 and 2 the payload length (low byte first), and 3
    // plus that length the whole code.
    EncodedExpression x = encode_expression(expr, [](std::string_view) { return std::optional<VariableSymbol>{}; }, error);
    if (!error.empty() || x.code.size() < 3 || size_t(x.code[1] | x.code[2] << 8) + 3 != x.code.size()) return std::nullopt;
    return x.code;
}

// The value of a number written as a literal (a constant, negative or not; a decimal one cut
// toward zero as a number argument reads it), or nullopt for anything else.
std::optional<int64_t> literal_number(const std::string& expr) {
    std::optional<std::vector<uint8_t>> t = literal_token(expr);
    if (!t) return std::nullopt;
    // The value is the payload after the 3-byte token head, its width given by the opcode.
    ByteReader r(t->data() + 3, t->size() - 3);
    switch ((*t)[0]) {
        case 'B': return r.i8();
        case 'W': return r.i16();
        case 'I': return r.i32();
        case 'L': return r.i64();
        // A double is cut toward zero: 2.9 gives 2 and -2.9 gives -2. Infinities, NaN and values
        // of 9e18 or more in size give nullopt, since they would not fit an int64.
        case 'F': {
            double d = r.f64();
            return std::isfinite(d) && std::fabs(d) < 9e18 ? std::optional<int64_t>(int64_t(d)) : std::nullopt;
        }
        default: return std::nullopt;
    }
}

bool literal_text(const std::string& expr) {
    std::optional<std::vector<uint8_t>> t = literal_token(expr);
    // 'M' is the opcode of a text literal token.
    return t && (*t)[0] == 'M';
}

uint8_t type_of(const std::string& w) {
    if (w == "int") return 1;
    if (w == "double") return 2;
    if (w == "text") return 3;
    return 0;
}

// Holds every table the source builds up; line reports the line being read or emitted, for
// exceptions that leave run.
class Compiler {
public:
    explicit Compiler(bool checked) : checked_(checked) {}

    CompileOutput run(std::string_view source) {
        std::istringstream in{std::string(source)};
        std::string raw;
        uint32_t line_no = 0;
        while (std::getline(in, raw)) {
            ++line_no;
            line_ = line_no;
            std::string line = trim(raw);
            if (line.empty() || line[0] == '#') continue;
            line = trim(std::string_view(line).substr(0, comment_start(line, true)));
            if (!statement(line)) return fail_output();
        }
        if (!close_script()) return fail_output();
        if (checked_ && (!check_literal_labels() || !check_literal_kinds())) return fail_output();
        if (!emit_all()) return fail_output();
        for (const Label& l : labels_) out_.start_label = out_.start_label || l.name == f::kStartLabel;
        return std::move(out_);
    }

    uint32_t line() const { return line_; }

private:
    // checked_ turns on block tracking, layout, argument id and value range checks, the
    // escaped-quote refusal, the literal label and literal kind checks, and the str() warning.
    bool checked_ = true;
    CompileOutput out_;
    // Starts as the reference table; command lines replace entries by code.
    std::vector<CommandDef> commands_ = default_commands();
    std::vector<Variable> vars_;
    // Ordered by number, which is the order emit_all writes system variable definitions in.
    std::map<int32_t, Variable> sysvars_;
    std::vector<Script> scripts_;
    std::vector<Label> labels_;
    // Points into scripts_, and is set again right after each push_back, which may move the
    // scripts.
    Script* current_ = nullptr;
    // The number the next var or local gets.
    int32_t next_number_ = 1000;
    // A highest line's value, written in the variable table instead of the last number given.
    std::optional<uint32_t> highest_;
    uint32_t project_ = 0;
    uint32_t line_ = 0;
    std::vector<std::pair<std::string, int>> pending_labels_;  // name, if/loop depth packed
    struct OpenBlock {
        int code;  // kIf or kLoop
        uint32_t line;
    };
    std::vector<OpenBlock> blocks_;  // the current script's open if and loop blocks

    static constexpr int kElseIf = command_code("elseif"), kIf = command_code("if"), kElse = command_code("else"),
                         kEndIf = command_code("endif"), kLoop = command_code("loop"),
                         kEndLoop = command_code("endloop");

    std::string name_of(int code) const { return commands_[size_t(code)].name; }

    // A block left open would let the game run past its end without a word: each if needs its
    // endif and each loop its endloop, in the script that opens it.
    bool close_script() {
        // Unchecked compiles skip both the open-block and the layout checks.
        if (!checked_) return true;
        // With every block closed, the layout of the script just ended is checked; before the
        // first script there is none to check.
        if (blocks_.empty()) return !current_ || check_layout(*current_);
        // The innermost open block is reported, at the line that opened it.
        const OpenBlock& b = blocks_.back();
        line_ = b.line;
        return fail(name_of(b.code) + " without " + name_of(b.code == kIf ? kEndIf : kEndLoop));
    }

    // The engine runs blocks by the targets their records carry and checks none of them, so a
    // target in the wrong place, or a branch nothing jumps to, goes wrong without a word. The
    // layout it runs: an if's branch that another branch follows ends with else, which jumps
    // to the endif; the next branch starts with elseif right after that else, and the if (or
    // elseif) before it names that elseif as its next; end names the endif (endloop) itself.
    struct LayoutBlock {
        int code;
        uint32_t line;
        uint32_t end;
        uint32_t next = 0;       // where the branch being run goes when its condition is false
        uint32_t next_line = 0;  // the if or elseif that names it
        int next_code = 0;
        bool plain_else = false;
        uint32_t else_line = 0;  // the else just before, while its next instruction is looked at
    };

    // The instruction index an argument names (-> LABEL or @ N); nullopt after a refusal.
    std::optional<uint32_t> layout_target(const Script& s, const Instruction& ins, size_t position) {
        // An @ index is taken as it stands, while a label must be one of this script's own, since
        // targets resolve only among the script's labels.
        const Arg& a = ins.args[position];
        if (a.target_index) return *a.target_index;
        auto it = s.local_labels.find(a.target_label);
        if (it != s.local_labels.end()) return it->second;
        line_ = ins.line;
        // A position holding neither a label nor an index is no target at all, which means the
        // arguments are out of order.
        if (a.target_label.empty()) return fail_layout(ins.code), std::nullopt;
        return fail("no label " + a.target_label + " in this script"), std::nullopt;
    }

    // The engine reads these commands' records by position, so their arguments come in order.
    bool layout_arguments(const Instruction& ins) {
        const std::vector<Arg>& a = ins.args;
        // in_order(n) needs exactly n arguments, argument k with id k, the first not a target and
        // each later one a target. "if condition = x; next -> A; end -> B" passes, while the same
        // line with next and end swapped does not.
        auto is_target = [](const Arg& x) { return !x.target_label.empty() || x.target_index.has_value(); };
        auto in_order = [&](size_t n) {
            if (a.size() != n) return false;
            for (size_t k = 0; k < n; ++k)
                if (a[k].id != k || is_target(a[k]) != (k > 0)) return false;
            return true;
        };
        // An if needs three arguments and a loop two; an elseif needs none (a plain else branch),
        // its condition alone, or condition and next.
        bool ok = ins.code == kIf ? in_order(3) : ins.code == kLoop ? in_order(2)
                                                : a.empty() || in_order(1) || in_order(2);
        line_ = ins.line;
        return ok || fail_layout(ins.code);
    }

    bool fail_layout(int code) {
        if (code == kIf) return fail("if takes condition, next and end in that order: if condition = ...; next -> "
                                     "LABEL (or next @ 0); end -> LABEL");
        if (code == kLoop) return fail("loop takes count and end in that order: loop count = ...; end -> LABEL");
        return fail("elseif takes condition and next in that order (elseif condition = ...; next -> LABEL), "
                    "or nothing for a plain else branch");
    }

    bool check_layout(const Script& s) {
        // One pass with a stack of open blocks. A layout that passes: 0 if (next -> B, end -> E),
        // 1 a body line, 2 else, label B, 3 elseif with no arguments, 4 a body line, label E, 5
        // endif. The if's next is 3, the elseif right after the else, and its end is 5, the endif.
        std::vector<LayoutBlock> open;
        for (uint32_t k = 0; k < s.instructions.size(); ++k) {
            const Instruction& ins = s.instructions[k];
            int code = ins.code;
            // Reading else_line also clears it, so only the instruction right after an else must
            // start a branch or end the block.
            uint32_t after_else = open.empty() ? 0 : std::exchange(open.back().else_line, 0);
            line_ = ins.line;
            if (after_else && code != kElseIf && code != kEndIf)
                return fail("this line can never run: the else of line " + std::to_string(after_else) +
                            " ends the branch before it and jumps to the endif; a further branch starts with "
                            "elseif just after the else (elseif with no condition for a plain else branch)");
            // end is argument 2 of an if and argument 1 of a loop, and only an if has a next.
            if (code == kIf || code == kLoop) {
                if (!layout_arguments(ins)) return false;
                std::optional<uint32_t> end = layout_target(s, ins, code == kIf ? 2 : 1);
                if (!end) return false;
                LayoutBlock b{code, ins.line, *end};
                if (code == kIf) {
                    std::optional<uint32_t> next = layout_target(s, ins, 1);
                    if (!next) return false;
                    b.next = *next;
                    b.next_line = ins.line;
                    b.next_code = kIf;
                }
                open.push_back(b);
            } else if (code == kElse && !open.empty()) {
                LayoutBlock& b = open.back();
                // A next landing on the else would run the else's jump to the endif and skip the
                // branch it was meant to start.
                if (b.next == k) {
                    line_ = b.next_line;
                    return fail("the next of this " + name_of(b.next_code) + " lands on the else of line " +
                                std::to_string(ins.line) + ", which ends the branch before it and jumps to the endif: put its label just "
                                "before the elseif that starts the next branch, after that else");
                }
                b.else_line = ins.line;
            } else if (code == kElseIf && !open.empty()) {
                LayoutBlock& b = open.back();
                if (!layout_arguments(ins)) return false;
                // In order: an else just before, no plain else branch earlier, a next in the
                // previous branch, and that next being exactly this elseif.
                if (!after_else)
                    return fail("elseif must follow an else that ends the branch before it (else, then elseif): "
                                "without it a branch that was taken runs on into this one");
                if (b.plain_else)
                    return fail("this branch can never run: the plain else branch of line " +
                                std::to_string(b.next_line) + " (elseif with no condition) must be the last");
                if (b.next == 0)
                    return fail("this branch can never run: give the " + name_of(b.next_code) +
                                " of line " + std::to_string(b.next_line) +
                                " next -> a label just before this elseif");
                if (b.next != k) {
                    line_ = b.next_line;
                    return fail("the next of this " + name_of(b.next_code) +
                                " must be -> a label just before the elseif of line " + std::to_string(ins.line));
                }
                // This elseif becomes the branch whose next is followed: with no arguments it is
                // the plain else and next stays 0, and with two it names the branch after it.
                b.next = 0;
                b.next_line = ins.line;
                b.next_code = kElseIf;
                b.plain_else = ins.args.empty();
                if (ins.args.size() == 2) {
                    std::optional<uint32_t> next = layout_target(s, ins, 1);
                    if (!next) return false;
                    b.next = *next;
                }
            } else if ((code == kEndIf || code == kEndLoop) && !open.empty()) {
                LayoutBlock b = open.back();
                open.pop_back();
                // At the endif the last branch's next must be 0 or the endif itself.
                if (code == kEndIf && b.next != 0 && b.next != k) {
                    line_ = b.next_line;
                    return fail("the next of this " + name_of(b.next_code) +
                                " must be @ 0: no branch follows it (or -> a label just before the elseif "
                                "that starts one)");
                }
                // end must point exactly at the closing endif or endloop, which the stack pairs
                // innermost first.
                if (b.end != k) {
                    line_ = b.line;
                    return fail("the end of this " + name_of(b.code) + " must be -> a label just before its " +
                                name_of(code) + " (line " + std::to_string(ins.line) + ")");
                }
            }
        }
        return true;
    }

    // A jump, call or task to a label written as a literal text that no script defines would
    // stop the game when it runs; a label a variable names is looked up only then.
    bool check_literal_labels() {
        // Runs after every script is read, because only then does labels_ hold every script's
        // labels. It checks only an argument whose row is named label and which is given with '='
        // and one quoted text.
        for (const Script& s : scripts_)
            for (const Instruction& ins : s.instructions) {
                // A numeric head may give a code past the command table, which has no argument
                // names to match.
                if (ins.code >= commands_.size()) continue;
                const CommandDef& command = commands_[ins.code];
                if (command.name != "goto" && command.name != "gosub" && command.name != "task") continue;
                for (const Arg& a : ins.args) {
                    std::string label;
                    if (a.id >= command.args.size() || command.args[a.id].name != "label" || a.op != 0 ||
                        !parse_literal(a.expr, label))
                        continue;
                    bool defined = false;
                    for (const Label& l : labels_) defined = defined || l.name == label;
                    line_ = ins.line;
                    if (!defined) return fail(command.name + ": no label " + label + " in any script of the game");
                }
            }
        return true;
    }

    bool track_block(int code) {
        if (!checked_) return true;
        // if and loop open a block. else, elseif and endif need an if on top, and endloop needs a
        // loop; only the two ends pop. So if, then loop, then endif refuses the endif as being
        // inside the loop.
        if (code == kIf || code == kLoop) {
            blocks_.push_back({code, line_});
            return true;
        }
        int opener = code == kEndIf || code == kElse || code == kElseIf ? kIf : code == kEndLoop ? kLoop : -1;
        if (opener < 0) return true;
        if (blocks_.empty()) return fail(name_of(code) + " without " + name_of(opener));
        const OpenBlock& b = blocks_.back();
        if (b.code != opener)
            return fail(name_of(code) + " inside the " + name_of(b.code) + " of line " + std::to_string(b.line) +
                        ", which needs its " + name_of(b.code == kIf ? kEndIf : kEndLoop) + " first");
        if (code == kEndIf || code == kEndLoop) blocks_.pop_back();
        return true;
    }

    // A failed compile returns only the error, none of the files made so far.
    CompileOutput fail_output() {
        CompileOutput o;
        o.error = out_.error;
        return o;
    }
    bool fail(const std::string& what) {
        // Only the first failure is kept, with the line being read when it happened, so later
        // refusals on the way out do not replace it.
        if (out_.error.empty()) out_.error = "line " + std::to_string(line_) + ": " + what;
        return false;
    }

    bool statement(const std::string& line) {
        // Declarations, highest, project and script lines may come before any script; label and
        // instruction lines need one.
        std::vector<std::string> w = words(line);
        const std::string& head = w[0];
        if (head == "command") return command_statement(line);
        if (head == "var" || head == "local") return variable_statement(line, head == "local");
        if (head == "sysvar") return sysvar_statement(w);
        // The comma form stores the value and returns true.
        if (head == "highest" && w.size() == 2) return highest_ = uint32_t(std::stoul(w[1])), true;
        if (head == "project" && w.size() == 2) return project_ = uint32_t(std::stoul(w[1])), true;
        if (head == "script") {
            if (w.size() < 3) return fail("script needs a number and a name");
            // The number is cut to 16 bits. The script before is closed first, so its open blocks
            // and layout are reported before the new one starts.
            uint16_t n = uint16_t(std::stoul(w[1]));
            if (!close_script()) return false;
            for (const Script& s : scripts_)
                if (s.number == n) return fail("script " + w[1] + " twice");
            scripts_.push_back({n, w[2], {}, {}});
            current_ = &scripts_.back();
            return true;
        }
        if (!current_) return fail("statement outside a script");
        if (head == "label") {
            if (w.size() < 2) return fail("label needs a name");
            // Options if=N and loop=N set the depths written into the label table, and any other
            // option is refused.
            Label l{w[1], current_->number, uint32_t(current_->instructions.size()), 0, 0};
            for (size_t k = 2; k < w.size(); ++k) {
                if (w[k].rfind("if=", 0) == 0) l.if_depth = uint8_t(std::stoi(w[k].substr(3)));
                else if (w[k].rfind("loop=", 0) == 0) l.loop_depth = uint8_t(std::stoi(w[k].substr(5)));
                else return fail("bad label option " + w[k]);
            }
            // local_labels keeps the last index for a name repeated in one script, while labels_
            // keeps every one for the label table.
            current_->local_labels[l.name] = l.index;
            labels_.push_back(l);
            return true;
        }
        return instruction_statement(line);
    }

    bool command_statement(const std::string& line) {
        std::vector<std::string> w = words(line);
        // command CODE NAME [KIND[:CHECK]]...: each argument word gives a kind (t, r, n or a
        // number) and an optional check number, and the arguments are named a0, a1 and so on.
        if (w.size() < 3) return fail("command needs a code and a name");
        int code = std::stoi(w[1]);
        if (code < 0 || code >= f::kCommandCodes) return fail("command code out of range");
        CommandDef d{w[2], {}};
        for (size_t k = 3; k < w.size(); ++k) {
            std::string kind = w[k].substr(0, w[k].find(':'));
            ArgDef a{"a" + std::to_string(k - 3), 0, 0};
            a.kind = kind == "t" ? 1 : kind == "r" ? 2 : kind == "n" ? 0 : uint8_t(std::stoi(kind));
            if (w[k].find(':') != std::string::npos) a.check = uint8_t(std::stoi(w[k].substr(w[k].find(':') + 1)));
            d.args.push_back(a);
        }
        // The whole entry is replaced, names included; a new name makes table_command stop
        // applying the reference's rules to that code.
        commands_[size_t(code)] = d;
        return true;
    }

    bool parse_declaration(const std::string& line, Variable& v) {
        // var NAME TYPE [DIM...] [= INITIAL]: "var score int 2 3 = 5" gives an int with dimensions
        // 2 and 3 and initial text 5. Only the part before '=' is split into words.
        size_t eq = line.find('=');
        std::vector<std::string> w = words(line.substr(0, eq));
        if (w.size() < 3) return fail("variable needs a name and a type");
        v.name = w[1];
        v.type = type_of(w[2]);
        if (!v.type) return fail("unknown type " + w[2]);
        for (size_t k = 3; k < w.size(); ++k) v.dims.push_back(uint32_t(std::stoul(w[k])));
        if (v.dims.size() > 8) return fail("more than 8 dimensions");
        if (eq != std::string::npos) v.initial = trim(line.substr(eq + 1));
        return true;
    }

    bool variable_statement(const std::string& line, bool local) {
        Variable v;
        if (!parse_declaration(line, v)) return false;
        if (local && !current_) return fail("local outside a script");
        v.scope = local ? 2 : 1;
        v.script = local ? current_->number : 0;
        // A local is recorded as SCRIPT:NAME and a global as its name: if the first declaration is
        // local n in script 4, 4:n maps to 1000.
        v.number = next_number_++;
        out_.variable_numbers[local ? std::to_string(v.script) + ":" + v.name : v.name] = v.number;
        vars_.push_back(v);
        return true;
    }

    bool sysvar_statement(const std::vector<std::string>& w) {
        if (w.size() < 3) return fail("sysvar needs a number and a type");
        Variable v;
        v.number = int32_t(std::stol(w[1]));
        v.type = type_of(w[2]);
        // System variable numbers stay below 1000, under the numbers var and local give.
        if (!v.type || v.number < 0 || v.number >= 1000) return fail("bad sysvar");
        for (size_t k = 3; k < w.size(); ++k) v.dims.push_back(uint32_t(std::stoul(w[k])));
        sysvars_[v.number] = v;
        return true;
    }

    std::optional<VariableSymbol> lookup(std::string_view name, int script) {
        // @N names a variable by number: a declared one first, then a system variable below 1000,
        // which note_sysvar records so its definition is written.
        if (!name.empty() && name[0] == '@') {
            int32_t n = std::stoi(std::string(name.substr(1)));
            for (const Variable& v : vars_)
                if (v.number == n) return VariableSymbol{n, v.type};
            if (n >= 0 && n < 1000) {
                note_sysvar(n);
                return VariableSymbol{n, sysvars_[n].type};
            }
            return std::nullopt;
        }
        // By name a local of this script is found before a global, so a local hides a global of
        // the same name; script -1 matches no local.
        for (const Variable& v : vars_)
            if (v.name == name && v.scope == 2 && v.script == script) return VariableSymbol{v.number, v.type};
        for (const Variable& v : vars_)
            if (v.name == name && v.scope == 1) return VariableSymbol{v.number, v.type};
        return std::nullopt;
    }

    void note_sysvar(int32_t n) {
        // A sysvar line's type and dimensions take precedence over the system variable tables.
        if (sysvars_.count(n)) return;
        Variable v;
        v.number = n;
        v.type = system_variable_type(n);
        v.dims = system_variable_dims(n);
        sysvars_[n] = v;
    }

    bool encode(const std::string& text, int script, EncodedExpression& out) {
        std::string error;
        SymbolLookup lk = [&](std::string_view name) { return lookup(name, script); };
        out = encode_expression(text, lk, error);
        if (!error.empty()) return fail(error);
        // A nonzero escaped_quote is the column the advice points at.
        if (checked_ && out.escaped_quote)
            return fail(std::string(kDoubleQuoteAdvice) + " at column " + std::to_string(out.escaped_quote));
        return true;
    }

    bool instruction_statement(const std::string& line) {
        // The head is a command name or its code. A numeric code up to 255 is accepted past the
        // command table, and such a code gets no block tracking, argument names or checks.
        size_t sp = line.find_first_of(" \t");
        std::string head = line.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        Instruction ins;
        ins.line = line_;
        int code = -1;
        if (std::isdigit(uint8_t(head[0]))) code = std::stoi(head);
        for (int k = 0; k < f::kCommandCodes && code < 0; ++k)
            if (commands_[size_t(k)].name == head) code = k;
        if (code < 0 || code > 255) return fail("unknown command " + head);
        if (code < f::kCommandCodes && !track_block(code)) return false;
        ins.code = uint8_t(code);
        // Each argument is an ID or NAME, an optional :T type, then a quoted text stored as raw
        // bytes, -> LABEL, @ N, or an operator and an expression. "let 0 = @1000; 1 = 5" gives id
        // 0 and id 1, both with '='.
        for (const std::string& a : split_args(rest)) {
            Arg arg;
            size_t i = 0;
            int id = -1;
            if (!a.empty() && (std::isalpha(uint8_t(a[0])) || a[0] == '_')) {
                // An argument by its reference name.
                while (i < a.size() && (std::isalnum(uint8_t(a[i])) || a[i] == '_')) ++i;
                std::string name = a.substr(0, i);
                if (code >= f::kCommandCodes) return fail("command " + head + " has no argument names");
                const std::vector<ArgDef>& defs = commands_[size_t(code)].args;
                for (size_t k = 0; k < defs.size() && id < 0; ++k)
                    if (defs[k].name == name) id = int(k);
                if (id < 0) return fail(commands_[size_t(code)].name + " has no argument named " + name);
            } else {
                while (i < a.size() && std::isdigit(uint8_t(a[i]))) ++i;
                if (i == 0) return fail("argument needs an id: " + a);
                id = std::stoi(a.substr(0, i));
            }
            if (id > 255) return fail("argument id out of range");
            if (checked_ && code < f::kCommandCodes && !argument_of_command(code, id)) return false;
            arg.id = uint8_t(id);
            if (i < a.size() && a[i] == ':') {
                char t = i + 1 < a.size() ? a[i + 1] : 0;
                // Type letters: i 1, d 2, s 3, S 4, or a digit for its own value, where :0 keeps
                // inference. The two characters after the id are skipped whatever they are.
                arg.type = t == 'i' ? 1 : t == 'd' ? 2 : t == 's' ? 3 : t == 'S' ? 4 : std::isdigit(uint8_t(t)) ? uint8_t(t - '0') : 0;
                if (!arg.type && t != '0') return fail("bad evaluator type");
                i += 2;
            }
            std::string r = trim(a.substr(i));
            static const char* ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
            // A value starting with a quote is stored as bytes with type 3, while = "..." goes
            // through the expression encoder instead.
            if (r.rfind("\"", 0) == 0) {
                arg.literal = std::string();
                if (!parse_literal(r, *arg.literal))
                    return fail(r.size() > 2 && r.back() == '"' ? kDoubleQuoteAdvice : "bad literal: " + a);
                // The engine draws byte 10 of a message as a blank, not as a new line.
                constexpr int kPrint = command_code("print");
                if (code == kPrint && arg.literal->find('\n') != std::string::npos)
                    return fail("print text cannot hold \\n: end the print and add a new line with textset 11 = 1");
                arg.type = 3;
            } else if (r.rfind("->", 0) == 0) {
                arg.target_label = trim(r.substr(2));
            } else if (r.rfind("@", 0) == 0) {
                arg.target_index = uint32_t(std::stoul(trim(r.substr(1))));
            } else {
                int op = -1;
                // The operator's index in ops is what the record stores as op.
                for (int k = 8; k >= 0 && op < 0; --k)
                    if (r.rfind(ops[k], 0) == 0) op = k;
                if (op < 0) return fail("argument needs an operator: " + a);
                arg.op = uint8_t(op);
                arg.expr = trim(r.substr(std::strlen(ops[op])));
                if (checked_ && !literal_in_values(code, arg)) return false;
            }
            ins.args.push_back(arg);
        }
        // Defaults are added and file names noted before the instruction is stored, so the later
        // checks and emit see the completed argument list.
        add_declared_value(ins);
        note_named_files(ins);
        current_->instructions.push_back(ins);
        return true;
    }

    // Whether command code has argument id (a row of the command list's, or one its command line
    // gave it); false after the refusal. The engine reads no other id: a number there is a
    // mistake the game would run past without a word, or stop at start for.
    bool argument_of_command(int code, int id) {
        const CommandDef& c = commands_[size_t(code)];
        // Positions in args are the ids, so any id below its size belongs to the command.
        if (size_t(id) < c.args.size()) return true;
        if (c.args.empty()) return fail(c.name + " takes no arguments");
        return fail(c.name + " has no argument " + std::to_string(id) + ": its arguments are 0 to " +
                    std::to_string(c.args.size() - 1) + " (docs/commands.md)");
    }

    bool table_command(int code) const {
        // True when the code still carries the reference's command rather than one a command line
        // renamed, so the reference's values and defaults apply to it.
        return code < f::kCommandCodes && commands_[size_t(code)].name == kCommandRows[code].name;
    }

    // A literal given with '=' where the command list gives the argument's values; false after
    // the refusal.
    bool literal_in_values(int code, const Arg& arg) {
        // Only '=' arguments of reference commands that have a value range are checked, and only
        // when the expression is a literal number; an expression with a variable passes.
        const ArgumentValues* v = table_command(code) && arg.op == 0 ? argument_values(code, arg.id) : nullptr;
        std::optional<int64_t> n = v ? literal_number(arg.expr) : std::nullopt;
        // With min 0 and max 3, "= 5" is refused, while "= 2.9" reads as 2 and passes.
        if (!n || (*n >= v->min && *n <= v->max)) return true;
        const std::string& name = commands_[size_t(code)].args[arg.id].name;
        return fail(commands_[size_t(code)].name + " " + name + " = " + arg.expr + ": " + name + " takes " +
                    values_text(v->min, v->max));
    }

    static constexpr int kDeclareInt = command_code("int"), kDeclareDouble = command_code("double"),
                         kDeclareText = command_code("text"), kLet = command_code("let");

    // A declaration without its value gets the value's default, as the reference gives it: the
    // command needs the record.
    void add_declared_value(Instruction& ins) {
        int code = ins.code;
        // Only the reference's int, double and text declarations get a default.
        if (!table_command(code) || (code != kDeclareInt && code != kDeclareDouble && code != kDeclareText)) return;
        constexpr int kValue = argument_id(command_code("int"), "value");
        static_assert(kValue == argument_id(command_code("double"), "value") &&
                      kValue == argument_id(command_code("text"), "value"));
        for (const Arg& a : ins.args)
            if (a.id == kValue) return;
        // The default is the command list row's default_value, encoded later like any expression.
        for (const ArgumentRow& row : command_list_detail::command_rows(code))
            if (row.id == kValue) {
                Arg value;
                value.id = uint8_t(kValue);
                value.expr = row.default_value;
                ins.args.push_back(value);
            }
    }

    // The variable type a declaration or an assignment stores into (1 int, 2 double, 3 text), or
    // 0 when it is not a user variable the source declares.
    uint8_t stored_type(const Script& s, const Instruction& ins) {
        if (ins.code == kDeclareInt) return 1;
        if (ins.code == kDeclareDouble) return 2;
        if (ins.code == kDeclareText) return 3;
        const Arg* target = nullptr;
        // The target is the last id-0 argument that is not a raw literal. Its code must start with
        // opcode H, V or v, and the four bytes after the length and prefix bytes are read as the
        // variable number.
        for (const Arg& a : ins.args)
            if (a.id == 0 && !a.literal) target = &a;
        if (!target) return 0;
        std::string error;
        SymbolLookup lk = [&](std::string_view name) { return lookup(name, s.number); };
        EncodedExpression x = encode_expression(target->expr, lk, error);
        ByteReader r(x.code.data(), x.code.size());
        uint8_t op = r.u8();
        r.skip(3);  // the payload's length and the prefix byte
        int32_t number = r.i32();
        if (!error.empty() || r.failed() || (op != 'H' && op != 'V' && op != 'v')) return 0;
        // Only declared variables give a type, so a system variable gives 0 and goes unchecked.
        for (const Variable& v : vars_)
            if (v.number == number) return v.type;
        return 0;
    }

    // A literal text given to a number variable reads as 0 and a number given to a text variable
    // as the empty text, without a word: refused where the source writes it.
    bool check_literal_kinds() {
        for (const Script& s : scripts_)
            for (const Instruction& ins : s.instructions) {
                if (!table_command(ins.code) ||
                    (ins.code != kLet && ins.code != kDeclareInt && ins.code != kDeclareDouble && ins.code != kDeclareText))
                    continue;
                for (const Arg& a : ins.args) {
                    // Argument 1 carries the value stored into the argument 0 target or the
                    // declared variable.
                    if (a.id != 1) continue;
                    bool text = a.literal.has_value() || literal_text(a.expr);
                    // A literal is text or number, never both, and any other expression is not
                    // judged.
                    bool number = !text && literal_number(a.expr).has_value();
                    uint8_t type = text || number ? stored_type(s, ins) : 0;
                    line_ = ins.line;
                    if (text && (type == 1 || type == 2))
                        return fail(std::string("a text given to ") + (type == 1 ? "an int" : "a double") +
                                    " variable reads as 0: give a number (int(\"12\") reads the number in a text)");
                    if (number && type == 3)
                        return fail("a number given to a text variable reads as the empty text: write it as a text "
                                    "(\"" + a.expr + "\", or str(...) of a number)");
                }
            }
        return true;
    }

    // Image and sound names given as a literal text, for the build's check that they exist.
    void note_named_files(const Instruction& ins) {
        constexpr int kLayer = command_code("layer"), kSound = command_code("sound");
        // Which argument names a file: layer's image (kind 0) and sound's file (kind 1).
        static constexpr struct {
            int code, id, kind;
        } kFileArgs[] = {{kLayer, argument_id(kLayer, "image"), 0}, {kSound, argument_id(kSound, "file"), 1}};
        for (const Arg& arg : ins.args)
            for (const auto& f : kFileArgs) {
                std::string name;
                // Only a non-empty quoted text given with '=' is noted, since a name an expression
                // computes cannot be known before the game runs.
                if (ins.code == f.code && arg.id == f.id && arg.op == 0 && !arg.expr.empty() &&
                    parse_literal(arg.expr, name) && !name.empty())
                    out_.named_files.push_back({f.kind, name, ins.line});
            }
    }

    std::vector<uint8_t> script_file(const Script& s) {
        // Four sections. Section 0 holds four bytes per instruction (code, argument count, two
        // zeros), 1 twelve per argument (id, 0, type, op, length, offset), 2 the payload bytes of
        // texts and expression code, and 3 each instruction's source line. Two instructions with
        // three arguments give 8, 36, the payload, and 8 bytes.
        std::vector<uint8_t> sec[4];
        for (const Instruction& ins : s.instructions) {
            sec[0].push_back(ins.code);
            sec[0].push_back(uint8_t(ins.args.size()));
            zeros(sec[0], 2);
            put32(sec[3], ins.line);
        }
        // Arguments follow one another in section 1 in instruction order, so an instruction's
        // arguments start after the argument counts of all instructions before it.
        for (const Instruction& ins : s.instructions) {
            line_ = ins.line;
            for (const Arg& a : ins.args) {
                uint32_t length = 0, offset = uint32_t(sec[2].size());
                uint8_t type = a.type;
                if (a.literal) {
                    length = uint32_t(a.literal->size());
                    sec[2].insert(sec[2].end(), a.literal->begin(), a.literal->end());
                } else if (!a.target_label.empty() || a.target_index) {
                    // A target carries its instruction index in the length field, with offset 0
                    // and no payload. An unknown label is refused here too, which covers unchecked
                    // compiles.
                    if (a.target_index) length = *a.target_index;
                    else if (s.local_labels.count(a.target_label)) length = s.local_labels.at(a.target_label);
                    else return fail("no label " + a.target_label + " in this script"), std::vector<uint8_t>{};
                    offset = 0;
                    if (!type) type = 1;
                } else {
                    EncodedExpression x;
                    if (!encode(a.expr, s.number, x)) return {};
                    // Inferred type: text and double together give 4, text alone 3, double alone
                    // 2, otherwise 1.
                    if (!type) type = x.has_text ? (x.has_double ? 4 : 3) : x.has_double ? 2 : 1;
                    // A text declaration's value computes in integers whatever it holds.
                    bool in_doubles = (type == 2 || type == 4) && !(ins.code == kDeclareText && a.id == 1);
                    if (checked_ && in_doubles && x.str_of_integer)
                        out_.warnings.push_back(
                            "line " + std::to_string(ins.line) +
                            ": warning: str() of an integer here gives six decimals (\"7.000000\"): the expression "
                            "holds a double, so all of it computes in doubles; make the text in an expression of its "
                            "own (let it into a text variable first)");
                    length = uint32_t(x.code.size());
                    sec[2].insert(sec[2].end(), x.code.begin(), x.code.end());
                }
                sec[1].push_back(a.id);
                sec[1].push_back(0);
                sec[1].push_back(type);
                sec[1].push_back(a.op);
                put32(sec[1], length);
                put32(sec[1], offset);
            }
        }
        std::vector<uint8_t> file;
        // Header: 8 zero bytes, the instruction count, the four section sizes and 4 zero bytes,
        // then the sections in order; scramble_sections reads the sizes back from this header.
        zeros(file, 8);
        put32(file, uint32_t(s.instructions.size()));
        for (auto& x : sec) put32(file, uint32_t(x.size()));
        zeros(file, 4);
        for (auto& x : sec) file.insert(file.end(), x.begin(), x.end());
        scramble_sections(file);
        return file;
    }

    bool definition(std::vector<uint8_t>& b, const Variable& v) {
        // Definition record: scope, script, number cut to 16 bits, type, dimension count,
        // dimensions, then the initial value.
        b.push_back(v.scope);
        put16(b, v.script);
        put16(b, uint16_t(v.number));
        b.push_back(v.type);
        b.push_back(uint8_t(v.dims.size()));
        for (uint32_t d : v.dims) put32(b, d);
        if (v.type == 1) {
            // Base 0 lets an int initial be written in hex (0x1F) or octal (017) as well as
            // decimal, and an empty initial gives 0.
            put64(b, v.initial.empty() ? 0 : uint64_t(std::stoll(v.initial, nullptr, 0)));
        } else if (v.type == 2) {
            double d = v.initial.empty() ? 0.0 : std::stod(v.initial);
            uint64_t u;
            std::memcpy(&u, &d, 8);
            put64(b, u);
        } else {
            EncodedExpression x;
            // A text initial is an expression stored with a 16-bit length. Script -1 for a global
            // lets only global names resolve, and an empty initial stores length 0.
            if (!v.initial.empty() && !encode(v.initial, v.scope == 2 ? v.script : -1, x)) return false;
            put16(b, uint16_t(x.code.size()));
            b.insert(b.end(), x.code.begin(), x.code.end());
        }
        return true;
    }

    bool emit_all() {
        FileSet& files = out_.files;
        std::vector<uint8_t> scripts[256];
        (void)scripts;
        for (const Script& s : scripts_) {
            // script_file returns an empty file on failure, so success shows in the error field,
            // not in the bytes.
            std::vector<uint8_t> file = script_file(s);
            if (!out_.error.empty()) return false;
            char name[32];
            // Script N goes to vtbin\vttNNNNN.vbn with five digits, so script 3 goes to
            // vtt00003.vbn.
            std::snprintf(name, sizeof name, "vtbin\\vtt%05u.vbn", unsigned(s.number));
            files[name] = std::move(file);
        }
        // Command list.
        std::vector<uint8_t> vtc;
        zeros(vtc, 8);
        put32(vtc, f::kCommandCodes);
        zeros(vtc, 4);
        // Every code from 0 to kCommandCodes-1 is written in code order, unused codes with an
        // empty name.
        for (const CommandDef& c : commands_) {
            vtc.insert(vtc.end(), c.name.begin(), c.name.end());
            vtc.push_back(0);
            vtc.push_back(uint8_t(c.args.size()));
            for (const ArgDef& a : c.args) {
                vtc.insert(vtc.end(), a.name.begin(), a.name.end());
                vtc.push_back(0);
                vtc.push_back(a.kind);
                vtc.push_back(a.check);
            }
        }
        // The error texts are the placeholders "errno 0", "errno 1" and so on, and the key map
        // maps each code to itself.
        for (int k = 0; k < f::kErrnoTextCount; ++k) {
            std::string t = "errno " + std::to_string(k);
            vtc.insert(vtc.end(), t.begin(), t.end());
            vtc.push_back(0);
        }
        for (int k = 0; k < f::kKeyCodeMapSize; ++k) vtc.push_back(uint8_t(k));
        files[f::kCommandListFile] = vtc;
        // Variable table.
        std::vector<uint8_t> vtt;
        zeros(vtt, 4);
        put32(vtt, f::kVariableTableVersion);
        // Without a highest line this is the last number given, or 999 when no variable was
        // declared.
        put32(vtt, highest_ ? *highest_ : uint32_t(std::max(next_number_ - 1, 999)));
        put32(vtt, project_);
        files[f::kVariableTableFile] = vtt;
        // Script list: numbers must cover 0..S-1.
        uint32_t count = 0;
        // The count is the highest script number plus one, so missing numbers get entries with
        // empty names: scripts 0 and 2 give three entries.
        for (const Script& s : scripts_) count = std::max<uint32_t>(count, s.number + 1u);
        std::vector<uint8_t> list;
        zeros(list, 8);
        put32(list, count);
        for (uint32_t n = 0; n < count; ++n) {
            std::string name;
            for (const Script& s : scripts_)
                if (s.number == n) name = s.name;
            put32(list, n);
            put32(list, uint32_t(name.size()));
            list.insert(list.end(), name.begin(), name.end());
            zeros(list, 16);
        }
        files[f::kScriptListFile] = list;
        // Variable definitions: system variables first, then the rest in order.
        std::vector<uint8_t> vtv;
        zeros(vtv, 8);
        // The count is 16 bits. System variables come first in number order, then declared
        // variables in source order.
        put16(vtv, uint16_t(sysvars_.size() + vars_.size()));
        for (auto& [n, v] : sysvars_) {
            line_ = 0;
            if (!definition(vtv, v)) return false;
        }
        for (const Variable& v : vars_)
            if (!definition(vtv, v)) return false;
        files[f::kVariableDefsFile] = vtv;
        // Labels, ordered by CRC-32 with bucket starts by its top byte.
        std::vector<std::pair<uint32_t, const Label*>> sorted;
        for (const Label& l : labels_) sorted.push_back({crc32_of(l.name), &l});
        // stable_sort keeps source order among names with equal CRCs.
        std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<uint8_t> vtl;
        zeros(vtl, 8);
        put32(vtl, uint32_t(sorted.size()));
        // For each top byte b, the index of the first label whose CRC's top byte is b or more.
        // CRCs with top bytes 01, 01 and 80 give 0 for b 0 and 1, 2 for b 2 to 0x80, and 3 from
        // 0x81 on.
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t first = 0;
            while (first < sorted.size() && (sorted[first].first >> 24) < b) ++first;
            put32(vtl, first);
        }
        for (auto& [crc, l] : sorted) {
            // A label entry: name length in one byte, name, CRC, instruction index, script, if
            // depth, loop depth.
            vtl.push_back(uint8_t(l->name.size()));
            vtl.insert(vtl.end(), l->name.begin(), l->name.end());
            put32(vtl, crc);
            put32(vtl, l->index);
            put16(vtl, l->script);
            vtl.push_back(l->if_depth);
            vtl.push_back(l->loop_depth);
        }
        files[f::kLabelTableFile] = vtl;
        out_.script_count = scripts_.size();
        return true;
    }
};

}  // namespace

// XORs each section with a 4-byte key, the CRC-32 of kScriptKeyText with its high byte first. The
// key restarts at each section's start, and XOR undoes itself, so a second pass restores the file.
// Sizes come from the header, and bytes past the file's end are left alone.
void scramble_sections(std::vector<uint8_t>& file) {
    // A file shorter than the header is left as it is.
    if (file.size() < f::kScriptHeaderSize) return;
    ByteReader r(file.data(), file.size());
    r.skip(12);
    uint64_t at = f::kScriptHeaderSize;
    uint32_t crc = crc32_of(f::kScriptKeyText);
    uint8_t key[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    for (int k = 0; k < 4; ++k) {
        uint64_t size = r.u32();
        for (uint64_t j = 0; j < size && at + j < file.size(); ++j) file[at + j] ^= key[j % 4];
        at += size;
    }
}

CompileOutput compile_script_source(std::string_view source, bool checked) {
    Compiler compiler(checked);
    // Any std::exception out of run, such as from stoi, stoul, stoll or stod, refuses the source
    // with the line being read or emitted at the time.
    try {
        return compiler.run(source);
    } catch (const std::exception& x) {
        // A number that does not parse (std::stoi and friends) refuses the source.
        CompileOutput o;
        o.error = "line " + std::to_string(compiler.line()) + ": bad number: " + x.what();
        return o;
    }
}

bool build_scripts_section(const SourceSection& section, FileSet& out, std::string& error) {
    // This form discards the noted file names.
    std::vector<NamedFile> named;
    return build_scripts_section(section, out, error, named);
}

bool build_scripts_section(const SourceSection& section, FileSet& out, std::string& error,
                           std::vector<NamedFile>& named, std::vector<std::string>* warnings, bool* start_label) {
    // Blank lines keep the line numbers of the game source, for errors and the line table.
    std::string text;
    int at = 1;
    for (const auto& [line, raw] : section.raw_lines) {
        for (; at < line; ++at) text += '\n';
        text += utf8_to_sjis(raw);
        text += '\n';
        ++at;
    }
    // A game's scripts are always compiled checked.
    CompileOutput compiled = compile_script_source(text, true);
    if (!compiled.ok()) {
        error = sjis_to_utf8(compiled.error);  // it quotes the source's text
        return false;
    }
    // The engine starts a game in its scripts: without one it has nothing to run.
    if (compiled.script_count == 0) {
        error = "line " + std::to_string(section.line) +
                ": [scripts] holds no script: a game's lines follow a line such as script 0 main.txt";
        return false;
    }
    // A file name already in out is replaced.
    for (auto& [name, bytes] : compiled.files) out[name] = std::move(bytes);
    named.insert(named.end(), compiled.named_files.begin(), compiled.named_files.end());
    if (warnings)
        for (const std::string& w : compiled.warnings) warnings->push_back(sjis_to_utf8(w));
    // OR-ed, so a start label in any of several sections stays seen.
    if (start_label) *start_label = *start_label || compiled.start_label;
    return true;
}

int write_file_set(const FileSet& files, const std::string& folder) {
    namespace fs = std::filesystem;
    // Backslash names become paths under folder. Directories are created as needed, and their
    // errors are left to the open that follows.
    for (const auto& [name, bytes] : files) {
        std::string rel = name;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        fs::path p = fs::path(folder) / rel;
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
        std::ofstream out(p, std::ios::binary);
        // The first file that cannot be opened or written returns -1, and files written before it
        // stay.
        if (!out) return -1;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return -1;
    }
    return 0;
}

}  // namespace vantox::builder
