/*
 * Decodes the argument records of the instruction the current task is running into the script
 * state's shared CommandArgs, and answers handlers' reads from that table. decode walks the
 * records in order. For each one it stores the id, type, operator, length and offset, and maps the
 * id to its 1-based position. It then evaluates the record to a number or a text, or keeps a
 * pointer to its code when the record is raw, and applies the id's check kind. Every reader looks
 * an id up through id_to_position, where 0 means absent, so each read sees the most recent decode.
 * Raw arguments are evaluated later, on demand, by the record's own evaluator type.
 */
#include "script/args.h"

#include <cassert>
#include <cstring>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "core/engine.h"
#include "core/errors.h"
#include "script/evaluator.h"

namespace vantox {

namespace {

// An inclusive accepted range for one check kind; kRanges is indexed by kind minus 3.
struct Range {
    int64_t min, max;
};
// Check kinds 3..21: accepted ranges, tested on the value's low 32 bits.
constexpr Range kRanges[] = {
    {0, 1},    {0, 2},    {0, 3},    {1, 3},    {0, 4},    {1, 8},    {0, 15},
    {0, 18},   {0, 256},  {1, 256},  {0, 512},  {0, 1024}, {1, 1024}, {128, 1024},
    {0, 2048}, {1, 2048}, {1, 8192}, {16, 8192}, {128, 8192},
};

// Gives null for a negative code or one past the table, so callers fall back to empty names and to
// no evaluation or check kinds.
const CommandInfo* command_info(const Engine& e, int code) {
    const auto& c = e.script.commands;
    return code >= 0 && size_t(code) < c.size() ? &c[size_t(code)] : nullptr;
}


// Gives 0 when the table is null or shorter than the id. For evaluation kinds, 0 means evaluate as
// a number; for check kinds, it means no check.
uint8_t kind_of(const std::vector<uint8_t>* v, int id) { return v && size_t(id) < v->size() ? (*v)[size_t(id)] : 0; }

// Ids outside 0..kArgumentIds-1 give position 0, the same as an absent argument, so no reader
// indexes the position table out of range.
int position_of(const Engine& e, int id) {
    return id >= 0 && id < kArgumentIds ? e.script.args.id_to_position[size_t(id)] : 0;
}

// Rebuilds CommandArgs for the current instruction and returns 0. It returns -1 when there is no
// task or instruction, a record's code lies outside the data, an evaluation stops, or a check
// fails. Records after the failing one are left undecoded. With gosub set, text arguments use
// evaluator type 3.
int decode(Engine& e, int code, bool gosub) {
    ScriptState& s = e.script;
    CommandArgs& a = s.args;
    // Cleared first, so an id from the previous instruction never reads as present, even when this
    // decode stops early.
    a.id_to_position.fill(0);
    a.record_count = 0;
    TaskContext* t = s.current_task;
    if (!t || !t->first_records || s.current_instruction >= t->instruction_count) return -1;
    uint8_t count = t->argument_counts[s.current_instruction];
    const uint8_t* record = t->first_records[s.current_instruction];
    const CommandInfo* info = command_info(e, code);
    a.record_count = count;
    // The records and their ids were checked when the script loaded (see ScriptRecord); their
    // offsets into the argument data are checked here, by argument_code.
    for (int p = 1; p <= count; ++p, record += formats::kArgumentRecordSize) {
        // Record layout: byte 0 is the id, byte 2 the evaluator type, byte 3 the operator, then a
        // 32-bit length at byte 4 and a 32-bit offset at byte 8.
        uint8_t id = record[0];
        a.id[size_t(p)] = id;
        a.evaluator_type[size_t(p)] = record[2];
        a.op[size_t(p)] = record[3];
        a.length[size_t(p)] = get_u32(record + 4);
        a.offset[size_t(p)] = get_u32(record + 8);
        // Positions start at 1, leaving 0 free to mean absent. If an id repeats, it maps to its
        // last record.
        a.id_to_position[id] = uint8_t(p);
        // Reset so that a raw argument, which is not evaluated here, reads as 0 and keeps no
        // pointer from an earlier decode.
        a.value[size_t(p)] = 0;
        a.raw[size_t(p)] = nullptr;
        uint8_t kind = kind_of(info ? &info->evaluation_kinds : nullptr, id);
        const uint8_t* expr = nullptr;
        uint32_t length = 0;
        if (kind == 2) {
            // Raw records may hold a jump target instead of code: checked when evaluated.
            uint32_t off = a.offset[size_t(p)];
            // Summed in 64 bits so the sum cannot wrap. An out-of-bounds raw record keeps raw
            // null, and raw_missing reports it if a handler evaluates it.
            if (uint64_t(off) + a.length[size_t(p)] <= t->argument_data_size) a.raw[size_t(p)] = t->argument_data + off;
        } else {
            if (!argument_code(e, record, &expr, &length)) return -1;
            // For a gosub, text arguments ignore the record's type byte, which cmd_gosub reads as
            // a resolved label index, and use type 3.
            uint32_t type = gosub && kind == 1 ? 3 : record[2];
            if (kind == 1) {
                // The text buffer for a position is allocated on first use and reused by later
                // decodes.
                if (!a.text[size_t(p)]) a.text[size_t(p)].reset(new char[kEvalTextSize]);
                a.text[size_t(p)][0] = 0;
                eval_string_by_type(e, type, {a.text[size_t(p)].get(), kEvalTextSize}, expr, length);
            } else {
                // Number arguments use the per-record decoded form that argument_cache keeps with
                // the script.
                a.value[size_t(p)] = eval_int_by_type_cached(e, type, argument_cache(e, record), expr, length);
            }
            // A stopped evaluation has been reported; the handler must not act on its value.
            if (eval_failed(e)) return -1;
            // Kept so handlers can write a result into the variable the expression named last.
            a.variable[size_t(p)] = uint32_t(s.eval.ref_variable);
            a.element[size_t(p)] = uint32_t(s.eval.ref_element);
            a.whole[size_t(p)] = s.eval.ref_whole;
        }
        uint8_t check = kind_of(info ? &info->check_kinds : nullptr, id);
        // A check tests value, which stays 0 for text and raw arguments.
        if (check && argument_reader::check_argument(e, code, id, a.value[size_t(p)], check) < 0) return -1;
    }
    return 0;
}

}  // namespace

// Reads the first byte of the instruction's fixed-size entry after the script header. It gives -1
// when there is no task, no dispatch entry or no loaded script, or when the entry lies past the
// end of the file.
int current_command_code(const Engine& e) {
    const ScriptState& s = e.script;
    const TaskContext* t = s.current_task;
    if (!t || !t->dispatch_pair[1] || s.current_instruction >= t->instruction_count) return -1;
    if (t->script >= s.script_table.size() || !s.script_table[t->script]) return -1;
    const std::vector<uint8_t>& file = s.script_table[t->script]->file;
    uint64_t at = formats::kScriptHeaderSize + uint64_t(formats::kInstructionSize) * s.current_instruction;
    return at < file.size() ? file[at] : -1;
}

bool argument_code(Engine& e, const uint8_t* record, const uint8_t** code, uint32_t* length) {
    const TaskContext* t = e.script.current_task;
    uint32_t len = get_u32(record + 4), off = get_u32(record + 8);
    // Checked in 64 bits, so offset 0xFFFFFFF0 with length 0x20 sums past the data and is rejected
    // rather than wrapping to 0x10.
    if (!t || uint64_t(off) + len > t->argument_data_size) {
        report_script_error(e, kErrScriptDataDamaged, 1);
        return false;
    }
    *code = t->argument_data + off;
    *length = len;
    return true;
}

// Finds the record's index among the script's records by dividing its pointer distance by the
// record size, then returns that index's slot in fast_expressions.
FastExpression* argument_cache(Engine& e, const uint8_t* record) {
    ScriptState& s = e.script;
    const TaskContext* t = s.current_task;
    if (!t || t->script >= s.script_table.size()) return nullptr;
    ScriptRecord* r = s.script_table[t->script].get();
    // Only the script whose tables the task runs on, so that a record of another never matches.
    if (!r || !r->records || r->first_records.data() != t->first_records) return nullptr;
    uintptr_t at = uintptr_t(record), first = uintptr_t(r->records);
    if (at < first) return nullptr;
    size_t k = size_t(at - first) / formats::kArgumentRecordSize;
    if (k >= r->record_total) return nullptr;
    // The vector is sized to record_total on first use only, so pointers returned earlier are not
    // moved by later calls.
    if (r->fast_expressions.empty()) r->fast_expressions.resize(r->record_total);
    return &r->fast_expressions[k];
}

// Returns 0 when the value passes the check kind. Otherwise it reports with the command and
// argument names and returns -1. Kinds outside 1..26, including 0, pass.
int argument_reader::check_argument(Engine& e, int code, int id, int64_t value, uint8_t kind) {
    std::string_view cmd = command_name(e, code), arg = argument_name(e, code, id);
    // Range kinds test only these low 32 bits, so a value of 2^32 + 1 passes kind 3 (0..1).
    uint32_t low = uint32_t(uint64_t(value));
    if (kind == 1 || kind == 2) {
        int64_t min = kind == 1 ? 0 : 1;
        if (value >= min) return 0;
        report_script_error_fmt(e, kErrArgTooSmall, 1, {cmd, arg, value, min});
        return -1;
    }
    if (kind >= 3 && kind <= 21) {
        Range r = kRanges[kind - 3];
        // One unsigned compare covers both bounds, because a value below min wraps to a large
        // number. For {1, 8}: low 0 gives 0xFFFFFFFF > 7 and fails, while low 8 gives 7 and
        // passes.
        if (uint32_t(low - uint32_t(r.min)) <= uint32_t(r.max - r.min)) return 0;
        report_script_error_fmt(e, kErrArgOutOfRange, 1, {cmd, arg, value, r.min, r.max});
        return -1;
    }
    if (kind == 22) {
        // Accepts 0..0xFFFFFF, or all 32 bits set, as for -1. The +1 is done in 64 bits so
        // 0xFFFFFFFF cannot wrap to 0.
        if (uint64_t(low) + 1 <= 0x1000000 || low == 0xFFFFFFFFu) return 0;
        report_script_error_fmt(e, kErrArgNotColourOrNone, 1, {cmd, arg, value});
        return -1;
    }
    if (kind == 23) {
        if (low <= 0xFFFFFF) return 0;
        report_script_error_fmt(e, kErrArgNotColour, 1, {cmd, arg, value});
        return -1;
    }
    if (kind == 24 || kind == 25) {
        // Window 0's size; the project's default size until the window exists.
        int32_t width = 640, height = 480;
        Window0Size w0;
        if (window0_record_size(e, w0) && w0.exists) {
            width = w0.width;
            height = w0.height;
        }
        // Kind 24 tests against the width and kind 25 against the height; a 640-wide window
        // accepts 0..639.
        uint32_t size = uint32_t(kind == 24 ? width : height);
        if (low <= size - 1u) return 0;
        report_script_error_fmt(e, kErrArgOutOfRange, 1, {cmd, arg, value, 0, int64_t(size) - 1});
        return -1;
    }
    if (kind == 26) {
        // Unlike the range kinds, this compares the full 64-bit value and reports negative and
        // too-large values with different errors.
        if (value >= 0 && value <= 3) return 0;
        if (value < 0) report_script_error_fmt(e, kErrArgNegative, 1, {cmd, arg, value});
        else report_script_error_fmt(e, kErrArgTooLarge, 1, {cmd, arg, value, 3});
        return -1;
    }
    return 0;
}

// The handler names the command whose kinds decode the records; bound from its own
// declaration, that is the command being run.
int fetch_command_args(Engine& e, int code) {
    // In debug builds, a code other than the running instruction's stops here. A -1 from
    // current_command_code, with no instruction to compare, skips the test.
    assert(current_command_code(e) < 0 || current_command_code(e) == code);
    return decode(e, code, false);
}
int fetch_gosub_args(Engine& e, int code) {
    assert(current_command_code(e) < 0 || current_command_code(e) == code);
    return decode(e, code, true);
}

namespace argument_reader {

// Position 0 stands for both an absent argument and an out-of-range id.
bool arg_present(const Engine& e, int id) { return position_of(e, id) != 0; }

int64_t arg_int(const Engine& e, int id) { return e.script.args.value[size_t(position_of(e, id))]; }

std::string_view arg_text(const Engine& e, int id) {
    int p = position_of(e, id);
    const auto& t = e.script.args.text[size_t(p)];
    // Empty when the argument is absent or its position has never had a text buffer.
    return p && t ? std::string_view(t.get()) : std::string_view();
}

uint32_t arg_operator(const Engine& e, int id) { return e.script.args.op[size_t(position_of(e, id))]; }

ArgReference arg_reference(const Engine& e, int id) {
    int p = position_of(e, id);
    const CommandArgs& a = e.script.args;
    // An absent argument gives the zeroed default reference.
    if (!p) return {};
    return {a.variable[size_t(p)], a.element[size_t(p)], a.whole[size_t(p)]};
}

namespace {

// A raw argument whose code lies outside the script's data cannot be evaluated.
bool raw_missing(Engine& e, int p) {
    // An absent argument reports nothing; the caller returns its empty value.
    if (!p) return true;
    if (e.script.args.raw[size_t(p)]) return false;
    report_script_error(e, kErrScriptDataDamaged, 1);
    // Setting failed lets eval_failed tell the handler, just as an error inside the evaluation
    // would.
    e.script.eval.failed = 1;
    return true;
}

}  // namespace

double arg_eval_double(Engine& e, int id) {
    int p = position_of(e, id);
    const CommandArgs& a = e.script.args;
    if (raw_missing(e, p)) return 0.0;
    return eval_double_by_type(e, a.evaluator_type[size_t(p)], a.raw[size_t(p)], a.length[size_t(p)]);
}

int64_t arg_eval_int(Engine& e, int id) {
    int p = position_of(e, id);
    const CommandArgs& a = e.script.args;
    if (raw_missing(e, p)) return 0;
    return eval_int_by_type(e, a.evaluator_type[size_t(p)], a.raw[size_t(p)], a.length[size_t(p)]);
}

uint32_t arg_eval_text(Engine& e, int id, std::span<char> dest) {
    int p = position_of(e, id);
    const CommandArgs& a = e.script.args;
    // An empty destination cannot hold even the terminator, so nothing is written or evaluated.
    if (dest.empty()) return 0;
    dest[0] = 0;
    if (raw_missing(e, p)) return 0;
    return eval_string_by_type(e, a.evaluator_type[size_t(p)], dest, a.raw[size_t(p)], a.length[size_t(p)]);
}

}  // namespace argument_reader

// Empty when the table lacks the code; used in error reports.
std::string_view command_name(const Engine& e, int code) {
    const CommandInfo* c = command_info(e, code);
    return c ? std::string_view(c->name) : std::string_view();
}

// Empty when the table lacks the code or the id.
std::string_view argument_name(const Engine& e, int code, int id) {
    const CommandInfo* c = command_info(e, code);
    return c && id >= 0 && size_t(id) < c->argument_names.size() ? std::string_view(c->argument_names[size_t(id)])
                                                                   : std::string_view();
}

}  // namespace vantox
