// The script machine's decoded forms against its token loop. The input is read as choices: a
// script of assignments and declarations over variables of every type, run three times in a loop
// so that the decoded forms made on the first pass meet variables whose types and sizes changed
// since. The script runs twice, once as the machine runs it and once with every decoded form left
// to the token loop; the variables and the reports must come out the same.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "builder/script_compiler.h"
#include "script_game.h"

namespace {

using namespace vantox;

// The input as a stream of choices; zeros once it runs out.
struct Choices {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    template <size_t N>
    const char* pick(const char* const (&from)[N]) { return from[next() % N]; }
    bool more() const { return at < size; }
};

constexpr const char* kVariables = R"(
var a int = 7
var b int = -3
var c int 4 = 2
var d double = 2.5
var e double 3 = -1.5
var t text = "12"
var u text 2 = "x"
var n int
var big int = 9223372036854775807
)";

const char* const kNames[] = {"a", "b", "c", "d", "e", "t", "u", "n", "big"};
const char* const kConstants[] = {"0", "1", "-1", "2", "3", "7", "-8", "100", "255", "65536", "2147483648",
                                  "9223372036854775807", "(-9223372036854775807 - 1)", "2.9", "-0.5",
                                  "1e19", "-1e300", "0.0"};
const char* const kBinary[] = {"+", "-", "*", "/", "%", "==", "!=", "<", ">", "<=", ">=", "&", "|", "^", "&&", "||"};
const char* const kIndexes[] = {"0", "1", "3", "4", "-1", "a % 4"};
// Assignment operators, a value's evaluator type, and shapes a declaration gives.
const char* const kAssign[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
const char* const kTypes[] = {"", "", "", ":i", ":d", ":s", ":S", ":5"};
const char* const kShapes[] = {"", "", "[1]", "[2]", "[3][2]", "[4]"};

std::string hex_byte(uint8_t b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x ", b);
    return buf;
}

// A token as raw code: variable reads by number (system, user, beyond the table, negative),
// constants and operators, whole or cut short.
std::string raw_token(Choices& in) {
    static const uint8_t kOps[] = {'H', 'H', 'H', 'L', 'B', 'W', 'I', 'F', 'R', '+', '*', '/', ',', 'V', ')', 'M', 's', 'i'};
    static const int32_t kNumbers[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 32, 999, 5000, -1, 0};
    uint8_t op = kOps[in.next() % sizeof kOps];
    std::vector<uint8_t> payload;
    if (op == 'H' || op == 'V') {
        static const uint8_t kPrefixes[] = {0, 0x60, '#'};
        payload.push_back(kPrefixes[in.next() % 3]);
        int32_t v = kNumbers[in.next() % (sizeof kNumbers / sizeof kNumbers[0])];
        for (int k = 0; k < 4; ++k) payload.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    } else if (op != 'R' && op != '+' && op != '*' && op != '/' && op != ',' && op != ')' && op != 's' && op != 'i') {
        size_t n = op == 'B' ? 1 : op == 'W' ? 2 : op == 'I' ? 4 : op == 'M' ? 3 : 8;
        for (size_t k = 0; k < n; ++k) payload.push_back(op == 'M' ? uint8_t("\"5\""[k]) : in.next());
    }
    // Now and then a payload cut short or a stray byte after it.
    uint8_t cut = in.next();
    if (cut % 8 == 0 && !payload.empty()) payload.pop_back();
    if (cut % 8 == 1) payload.push_back(cut);
    std::string out = "{" + hex_byte(op) + hex_byte(uint8_t(payload.size())) + hex_byte(0);
    for (uint8_t b : payload) out += hex_byte(b);
    out.back() = '}';
    return out;
}

std::string expression(Choices& in, int depth) {
    uint8_t kind = in.next() % (depth > 0 ? 12 : 6);
    switch (kind) {
    case 0:
    case 1: return in.pick(kConstants);
    case 2:
    case 3: return in.pick(kNames);
    case 4: return std::string(in.pick(kNames)) + "[" + in.pick(kIndexes) + "]";
    case 5: {
        uint8_t r = in.next() % 4;
        return r == 0 ? "$32" : r == 1 ? "\"5\"" : raw_token(in);
    }
    case 6: return "-" + expression(in, depth - 1);
    case 7: return "(" + expression(in, depth - 1) + ")";
    case 8: return (in.next() % 2 ? "int(" : "str(") + expression(in, depth - 1) + ")";
    default: {
        std::string l = expression(in, depth - 1);
        return "(" + l + " " + in.pick(kBinary) + " " + expression(in, depth - 1) + ")";
    }
    }
}

std::string target(Choices& in) {
    uint8_t r = in.next() % 8;
    if (r == 6) return std::string(in.pick(kNames)) + "[" + in.pick(kIndexes) + "]";
    if (r == 7) return in.next() % 2 ? "$32" : raw_token(in);
    return in.pick(kNames);
}

std::string statement(Choices& in) {
    uint8_t r = in.next() % 10;
    if (r < 7)
        return "let 0" + std::string(in.next() % 4 == 0 ? ":d" : "") + " = " + target(in) + "; 1" + in.pick(kTypes) +
               " " + in.pick(kAssign) + " " + expression(in, 3);
    static const char* const kDeclare[] = {"int", "double", "text"};
    std::string kind = kDeclare[r - 7];
    std::string value = kind == "text" ? "str(" + expression(in, 1) + ")" : expression(in, 2);
    return kind + " 0 = " + in.pick(kNames) + in.pick(kShapes) + "; 1 = " + value;
}

std::string script_of(Choices& in) {
    std::string body;
    for (int k = 0; k < 12 && in.more(); ++k) body += statement(in) + "\n";
    return std::string(kVariables) + "script 0 main.txt\nlabel SYSTEM_START\nloop 0 = 3; 1 -> E\n" + body +
           "label E\nendloop\nlabel IDLE\nwait 0 = 1\ngoto 0 = \"IDLE\"\n";
}

struct Outcome {
    std::vector<VariableRecord> variables;
    std::vector<ReportRecord> reports;
    bool started = false;
};

// Every decoded form made now and left to the token loop, so that none is made later.
void leave_to_token_loop(Engine& e) {
    for (auto& r : e.script.script_table) {
        if (!r) continue;
        // Sized as switch_task_script sizes them, so that tasks keep pointing at these.
        if (r->fast_assignments.size() != r->instruction_count) r->fast_assignments.assign(r->instruction_count, {});
        if (r->fast_expressions.size() != r->record_total) r->fast_expressions.assign(r->record_total, {});
        for (FastAssignment& a : r->fast_assignments) a.state = DecodeState::general_steps;
        for (FastExpression& x : r->fast_expressions) x.state = DecodeState::general_steps;
    }
}

Outcome run(const std::vector<fuzzing::FuzzFile>& files, bool decoded) {
    fuzzing::MemoryFolder folder;
    folder.files = files;
    HeadlessPlatform host;
    host.platform.files = &folder;
    auto engine = std::make_unique<Engine>(host.platform);
    Engine& e = *engine;
    install_engine_hooks(e);
    e.core.paths.host_current_folder = "/dev/null/";
    e.script.window0_active = 1;
    init_command_table(e);
    Outcome out;
    if (start_script_system(e) != 0) return out;
    out.started = true;
    if (!decoded) leave_to_token_loop(e);
    // The script has no backward jump but its loop: it ends within the first tick.
    for (int k = 0; k < 2 && !e.core.closing_flag && e.script.task_tree_root; ++k) {
        e.core.tick_counter++;
        host.clock.advance(17);
        update_pause_state(e);
        run_task_tree(e, e.script.task_tree_root.get());
    }
    out.variables = e.script.variables;
    out.reports = e.core.errors.reports;
    return out;
}

bool same_variable(const VariableRecord& x, const VariableRecord& y) {
    if (x.type != y.type || x.dim_count != y.dim_count || x.dims != y.dims || x.element_count != y.element_count ||
        x.ints != y.ints || x.texts != y.texts || x.doubles.size() != y.doubles.size())
        return false;
    // Bit for bit, so that a NaN equals itself and 0.0 differs from -0.0.
    return x.doubles.empty() || std::memcmp(x.doubles.data(), y.doubles.data(), x.doubles.size() * sizeof(double)) == 0;
}

void describe(const char* what, const VariableRecord& v) {
    std::fprintf(stderr, "  %s: type %d, %" PRId64 " elements:", what, v.type, v.element_count);
    for (int64_t x : v.ints) std::fprintf(stderr, " %" PRId64, x);
    for (double x : v.doubles) std::fprintf(stderr, " %.17g", x);
    for (const std::string& x : v.texts) std::fprintf(stderr, " \"%s\"", x.c_str());
    std::fprintf(stderr, "\n");
}

[[noreturn]] void differ(const std::string& source, const char* what) {
    std::fprintf(stderr, "the decoded forms and the token loop differ in %s; the script:\n%s\n", what, source.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices in{data, size};
    const std::string source = script_of(in);
    builder::CompileOutput compiled = builder::compile_script_source(source);
    if (!compiled.ok()) return 0;
    std::vector<fuzzing::FuzzFile> files;
    for (auto& [name, bytes] : compiled.files) files.push_back({name, bytes});
    Outcome decoded = run(files, true);
    Outcome token_loop = run(files, false);
    if (decoded.started != token_loop.started) differ(source, "the start");
    if (decoded.variables.size() != token_loop.variables.size()) differ(source, "the variable table");
    for (size_t k = 0; k < decoded.variables.size(); ++k) {
        if (same_variable(decoded.variables[k], token_loop.variables[k])) continue;
        std::fprintf(stderr, "variable %zu:\n", k);
        describe("decoded", decoded.variables[k]);
        describe("token loop", token_loop.variables[k]);
        differ(source, "a variable");
    }
    if (decoded.reports.size() != token_loop.reports.size()) {
        for (const ReportRecord& r : decoded.reports) std::fprintf(stderr, "  decoded: %d %s\n", r.code, r.text.c_str());
        for (const ReportRecord& r : token_loop.reports)
            std::fprintf(stderr, "  token loop: %d %s\n", r.code, r.text.c_str());
        differ(source, "the reports");
    }
    for (size_t k = 0; k < decoded.reports.size(); ++k) {
        const ReportRecord &x = decoded.reports[k], &y = token_loop.reports[k];
        if (x.code != y.code || x.fatal != y.fatal || x.text != y.text) {
            std::fprintf(stderr, "  decoded: %d %s\n  token loop: %d %s\n", x.code, x.text.c_str(), y.code, y.text.c_str());
            differ(source, "a report");
        }
    }
    return 0;
}
