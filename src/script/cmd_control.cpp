// IF blocks, loops, jumps, calls with parameters and return values, and the label test. The
// compiler lays blocks out as jumps whose records carry target instruction indexes; the task
// keeps an IF, a LOOP and a call stack of 63 levels each.

#include <memory>

#include "script/command_list.h"
#include "script/data_files.h"
#include "script/evaluator.h"
#include "script/machine_commands.h"
#include "script/machine_util.h"
#include "script/object_roots.h"
#include "script/scheduler.h"
#include "script/variables.h"

namespace vantox {

using namespace machine;

namespace {

// Command codes fixed at compile time, used to name commands in error reports.
constexpr int kIf = command_code("if");
constexpr int kElseIf = command_code("elseif");
constexpr int kIfLeave = command_code("ifleave");
constexpr int kIfRetest = command_code("ifretest");
constexpr int kIfEnd = command_code("endif");
constexpr int kLoop = command_code("loop");
constexpr int kBreak = command_code("break");
constexpr int kContinue = command_code("continue");
constexpr int kGosub = command_code("gosub");
constexpr int kReturn = command_code("return");
// Level n of each stack is kept in slot n, and depth 0 means no block is open, so a push that
// would reach kDepthLimit is refused.
constexpr int kDepthLimit = kBlockLevels;  // a stack may not reach 64 levels

// Reports the limit and returns -1, so handlers can return its result directly.
int stack_full(Engine& e, int code) {
    std::string name(command_name(e, code));
    report_script_error_fmt(e, kErrNestingTooDeep, 1, {name, name, int64_t(kDepthLimit)});
    return -1;
}

// Reports a command used with no open block of block_code's kind and returns -1.
int no_open_block(Engine& e, int code, int block_code) {
    std::string name(command_name(e, code));
    report_script_error_fmt(e, kErrOutsideBlock, 1, {name, name, command_name(e, block_code)});
    return -1;
}

// The condition at a record, by the integer evaluator of its type; false when it failed.
bool condition(Engine& e, const uint8_t* record, int64_t* value) {
    const uint8_t* code;
    uint32_t length;
    // An out-of-bounds code has already been reported by argument_code.
    if (!argument_code(e, record, &code, &length)) return false;
    *value = eval_int_by_type_cached(e, record[2], argument_cache(e, record), code, length);
    return !eval_failed(e);
}

// Levels N to climb for IF-leave, IF-retest, break and continue: id 0, else 1. 0 when the
// command does nothing (N below 1), -1 after a failed decode.
int64_t levels(Engine& e, int code) {
    using Id = Arg<"ifleave">;
    static_assert(Arg<"ifretest">("levels").id() == Id("levels").id() &&
                  Arg<"break">("levels").id() == Id("levels").id() &&
                  Arg<"continue">("levels").id() == Id("levels").id());
    // -1 from a failed decode passes straight through to the handler.
    if (fetch_command_args(e, code) < 0) return -1;
    if (!arg_present(e, Id("levels"))) return 1;
    int64_t n = arg_int(e, Id("levels"));
    // A count of 0 or below makes the command do nothing: break 0 returns 0 and the climb stops
    // there.
    return n < 1 ? 0 : n;
}

// Moves the task to script n when it is another one; -1 when that script cannot be loaded.
int script_switch(Engine& e, TaskContext& t, uint32_t n) {
    // No switch is made when the task is already dispatched in the same script, so a jump within a
    // script loads nothing.
    if (n == t.script && t.dispatch_pair[0]) return 0;
    return switch_task_script(e, t, n);
}

// Copies a text into a parameter or return slot; a missing text empties it.
void copy_string_grow(std::string& slot, const char* text) {
    if (!text) slot.clear();
    else slot.assign(text);
}

int label_not_found(Engine& e, std::string_view name) {
    report_script_error_fmt(e, kErrLabelMissing, 1, {name});
    return -1;
}

}  // namespace

// Record 1 is the condition, record 2 the next-branch target and record 3 the end target. A
// missing record returns -1 before anything is pushed.
int cmd_if(Engine& e) {
    TaskContext& t = task(e);
    const uint8_t *cond = record_at(e, 1), *next = cond ? record_at(e, 2) : nullptr,
                  *end = next ? record_at(e, 3) : nullptr;
    if (!end) return -1;
    // The level is pushed before the condition is evaluated, so even a false condition leaves the
    // block open for the instruction it jumps to.
    int n = t.if_depth + 1;
    if (n >= kDepthLimit) return stack_full(e, kIf);
    t.if_start[size_t(n)] = e.script.current_instruction;
    // The loop depth at entry lets ifleave and ifretest drop loops opened inside this IF.
    t.if_loop_depth[size_t(n)] = uint8_t(t.loop_depth);
    t.if_end[size_t(n)] = target_of(end);
    t.if_depth = int8_t(n);
    int64_t value;
    if (!condition(e, cond, &value)) return -1;
    if (value) return 0;
    // A zero next-branch target means there is no next branch, so a false condition goes straight
    // to the end target.
    t.ip = target_of(next) ? target_of(next) : target_of(end);
    return 0;
}

int cmd_else_if(Engine& e) {
    TaskContext& t = task(e);
    if (t.if_depth <= 0) return no_open_block(e, kElseIf, kIf);
    uint32_t count = record_count(e);
    // With no records there is no condition, so execution falls into the branch.
    if (count == 0) return 0;
    int64_t value;
    if (!condition(e, record_at(e, 1), &value)) return -1;
    if (value) return 0;
    uint32_t next = count >= 2 ? target_of(record_at(e, 2)) : 0;
    // With no next target, a false condition jumps to the end that cmd_if stored for the innermost
    // level.
    t.ip = next ? next : t.if_end[size_t(t.if_depth)];
    return 0;
}

int cmd_else_jump(Engine& e) {
    TaskContext& t = task(e);
    if (t.if_depth <= 0) return no_open_block(e, kElseIf, kIf);
    // The level stays open; only cmd_if_end or a climb lowers the IF depth.
    t.ip = t.if_end[size_t(t.if_depth)];
    return 0;
}

int cmd_if_end(Engine& e) {
    TaskContext& t = task(e);
    if (t.if_depth <= 0) return no_open_block(e, kIfEnd, kIf);
    t.if_end[size_t(t.if_depth)] = 0;
    t.if_depth--;
    return 0;
}

namespace {

// Climbs n IF levels to level = depth - n + 1; depth 3 with n = 2 gives level 2. Leaving jumps to
// that level's end with the depth still at level, so the level stays open. Retesting jumps back to
// that IF's own instruction with the depth at level - 1, so cmd_if pushes the level again and
// re-evaluates. Both restore the loop depth saved when that IF opened.
int if_climb(Engine& e, int code, bool retest) {
    int64_t n = levels(e, code);
    if (n <= 0) return int(n);
    TaskContext& t = task(e);
    int64_t level = int64_t(t.if_depth) - n + 1;
    if (level <= 0) return no_open_block(e, code, kIf);
    size_t k = size_t(level);
    t.loop_depth = int8_t(t.if_loop_depth[k]);
    if (retest) {
        t.ip = t.if_start[k];
        t.if_depth = int8_t(level - 1);
    } else {
        t.ip = t.if_end[k];
        t.if_depth = int8_t(level);
    }
    return 0;
}

// Climbs n loop levels to level = depth - n + 1 and jumps to that level's end target. That level
// stays open, with the IF depth saved at its start. For break, counter and count are zeroed, so a
// loop end reached next finds neither -1 nor a pending pass and closes the level. Continue keeps
// them, so the loop end counts and repeats as usual.
int loop_climb(Engine& e, int code, bool leave) {
    int64_t n = levels(e, code);
    if (n <= 0) return int(n);
    TaskContext& t = task(e);
    int64_t level = int64_t(t.loop_depth) - n + 1;
    if (level <= 0) return no_open_block(e, code, kLoop);
    size_t k = size_t(level);
    t.loop_depth = int8_t(level);
    t.ip = t.loop_end[k];
    t.if_depth = int8_t(t.loop_if_depth[k]);
    if (leave) t.loop_counter[k] = t.loop_count[k] = 0;
    return 0;
}

}  // namespace

int cmd_if_leave(Engine& e) { return if_climb(e, kIfLeave, false); }
int cmd_if_retest(Engine& e) { return if_climb(e, kIfRetest, true); }

int cmd_loop(Engine& e) {
    if (fetch_command_args(e, ArgsOf<cmd_loop>::code) < 0) return -1;
    const uint8_t* end = record_at(e, 2);
    if (!end) return -1;
    const CommandArgs& a = e.script.args;
    // Position 1 holds the count: the decoded number, or, when the record is raw, a value
    // evaluated here by the record's own type.
    int64_t count = a.value[1];
    if (a.raw[1]) {
        count = eval_int_by_type(e, a.evaluator_type[1], a.raw[1], a.length[1]);
        if (eval_failed(e)) return -1;
    }
    TaskContext& t = task(e);
    int n = t.loop_depth + 1;
    if (n >= kDepthLimit) return stack_full(e, kLoop);
    size_t k = size_t(n);
    // Repeats restart after the loop instruction, so they never push the level again.
    t.loop_start[k] = e.script.current_instruction + 1;
    t.loop_if_depth[k] = uint8_t(t.if_depth);
    t.loop_end[k] = target_of(end);
    // Counter tracks the pass being run, starting at 1. A count of -1 repeats without end (see
    // cmd_loop_end).
    t.loop_counter[k] = 1;
    t.loop_count[k] = count;
    t.loop_depth = int8_t(n);
    // A count of 0 skips the body. Counter 0 is not below count 0, so the loop end there closes
    // the level at once.
    if (count == 0) {
        t.loop_counter[k] = 0;
        t.ip = t.loop_end[k];
    }
    return 0;
}

int cmd_loop_end(Engine& e) {
    TaskContext& t = task(e);
    int d = t.loop_depth;
    if (d <= 0) {
        report_script_error(e, kErrLoopEndWithoutStart, 1);
        return -1;
    }
    size_t k = size_t(d);
    // Repeats while count is -1 or fewer passes than count have run. With count 3, passes 1 and 2
    // repeat and at 3 the level closes. On a repeat, the IF depth returns to its value at loop
    // start, dropping IFs left open in the body.
    if (t.loop_count[k] == -1 || t.loop_counter[k] < t.loop_count[k]) {
        t.loop_counter[k]++;
        t.ip = t.loop_start[k];
        t.if_depth = int8_t(t.loop_if_depth[k]);
        return 0;
    }
    // Closing zeroes the slot so the next loop at this depth starts clean.
    t.loop_depth = int8_t(d - 1);
    t.loop_counter[k] = t.loop_count[k] = 0;
    t.loop_start[k] = 0;
    return 0;
}

int cmd_loop_break(Engine& e) { return loop_climb(e, kBreak, true); }
int cmd_loop_continue(Engine& e) { return loop_climb(e, kContinue, false); }

namespace {

// Jumps the task to a label: depths from the label (relative to the routine it lies in), then
// position and script.
int jump_to_label(Engine& e, TaskContext& t, const LabelRecord& l) {
    int if_depth = l.if_depth, loop_depth = l.loop_depth;
    // Label depths are relative to their routine, so inside a call they are offset by the depths
    // the call saved.
    if (t.call_depth > 0) {
        if_depth += t.call_if_base[size_t(t.call_depth)];
        loop_depth += t.call_loop_base[size_t(t.call_depth)];
    }
    // Both limits are checked before anything changes, so a refused jump leaves the task as it
    // was.
    if (if_depth >= kDepthLimit) return stack_full(e, kIf);
    if (loop_depth >= kDepthLimit) return stack_full(e, kLoop);
    t.if_depth = int8_t(if_depth);
    t.loop_depth = int8_t(loop_depth);
    t.ip = l.instruction_index;
    return script_switch(e, t, l.script);
}

}  // namespace

int cmd_goto(Engine& e) {
    const uint8_t* record = record_at(e, 1);
    if (!record) return -1;
    const auto& labels = e.script.label_table;
    uint32_t length = get_u32(record + 4);
    int64_t index = -1;
    // A length at or above the resolved flag marks a label resolved at load, and its low 28 bits
    // are the label index.
    if (length >= formats::kResolvedLabelFlag) {
        index = length & 0x0FFFFFFF;
        // Reported with an empty name, because the record holds only an index.
        if (uint64_t(index) >= labels.size()) return label_not_found(e, "");
    } else {
        const uint8_t* code;
        uint32_t n;
        if (!argument_code(e, record, &code, &n)) return -1;
        std::unique_ptr<char[]> name(new char[kEvalTextSize]);
        name[0] = 0;
        // Otherwise the record is an expression giving the label's name, evaluated as text with
        // type 3.
        uint32_t len = eval_string_by_type(e, 3, {name.get(), kEvalTextSize}, code, n);
        if (eval_failed(e)) return -1;
        index = find_label(e, std::string_view(name.get(), len));
        if (index < 0) return label_not_found(e, std::string_view(name.get(), len));
    }
    return jump_to_label(e, task(e), labels[size_t(index)]) < 0 ? -1 : 0;
}

int cmd_gosub(Engine& e) {
    using Id = ArgsOf<cmd_gosub>;
    if (fetch_gosub_args(e, ArgsOf<cmd_gosub>::code) < 0) return -1;
    TaskContext& t = task(e);
    const CommandArgs& a = e.script.args;
    int g = t.call_depth;
    // The new level uses slot g + 1 for its depth bases and values, while the return address goes
    // in slot g.
    if (g + 1 >= kDepthLimit) return stack_full(e, kGosub);
    size_t n = size_t(g + 1);
    int count = a.record_count;
    CallValues& values = call_values_at(t, n);
    // One record is the label, so up to count - 1 records are parameters. Parameter k fills slot k
    // from the k-th id of the int run, else the double run, else the text run; slot 0 is never
    // filled.
    for (int k = 1; k <= count - 1 && k < kCallValues; ++k) {
        if (arg_present(e, Id("int1").in_run(k - 1))) {
            values.call_ints[size_t(k)] = arg_int(e, Id("int1").in_run(k - 1));
        } else if (arg_present(e, Id("double1").in_run(k - 1))) {
            int p = a.id_to_position[size_t(Id("double1").in_run(k - 1).id())];
            // Double parameters are decoded raw and evaluated here with eval_float.
            double v = a.raw[size_t(p)] ? eval_float(e, a.raw[size_t(p)], a.length[size_t(p)]) : 0.0;
            if (eval_failed(e)) return -1;
            values.call_doubles[size_t(k)] = v;
        } else if (arg_present(e, Id("text1").in_run(k - 1))) {
            copy_string_grow(values.call_strings[size_t(k)], arg_text(e, Id("text1").in_run(k - 1)).data());
        }
    }
    // Slots from count on are cleared, so a routine reads 0, 0.0 or "" for parameters the call did
    // not pass. With 3 records, slots 1 and 2 are set and slots 3 onward are cleared.
    for (int k = std::max(count, 1); k < kCallValues; ++k) {
        values.call_ints[size_t(k)] = 0;
        values.call_doubles[size_t(k)] = 0.0;
        values.call_strings[size_t(k)].clear();
    }
    // The label record's type and operator bytes hold the index resolved at load, 0 for none.
    int64_t index = -1;
    // Id 0 is the label. Its record is found from its position, because CommandArgs keeps no
    // record pointers.
    int p = a.id_to_position[0];
    if (p) {
        const uint8_t* record = t.first_records[e.script.current_instruction] + size_t(p - 1) * formats::kArgumentRecordSize;
        // A 16-bit index from bytes 2 and 3, low byte first. An index of 0, or one past the table,
        // falls back to looking the label up by its text.
        uint16_t resolved = uint16_t(record[2] | record[3] << 8);
        if (resolved && resolved < e.script.label_table.size()) index = resolved;
    }
    if (index < 0) {
        index = find_label(e, arg_text(e, Id("label")));
        if (index < 0) return label_not_found(e, arg_text(e, Id("label")));
    }
    const LabelRecord& l = e.script.label_table[size_t(index)];
    // Stored at the caller's depth g, which cmd_return reads after lowering the call depth.
    t.return_index[size_t(g)] = e.script.current_instruction + 1;
    t.return_script[size_t(g)] = t.script;
    // The caller's depths become the routine's bases, which jump_to_label adds and cmd_return
    // restores.
    t.call_if_base[n] = uint8_t(t.if_depth);
    t.call_loop_base[n] = uint8_t(t.loop_depth);
    t.call_depth = int8_t(n);
    t.ip = l.instruction_index;
    return script_switch(e, t, l.script) < 0 ? -1 : 0;
}

int cmd_return(Engine& e) {
    using Id = ArgsOf<cmd_return>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    TaskContext& t = task(e);
    if (t.call_depth <= 0) {
        // At depth 0, a system task reports an error; any other task is ended, and -1 is returned.
        if (t.system_task) return no_open_block(e, kReturn, kGosub);
        end_task(e, e.script.current_task_node);
        return -1;
    }
    const CommandArgs& a = e.script.args;
    size_t n = size_t(t.call_depth), m = n - 1;
    int count = a.record_count;
    // Return values go into slot m, the level being returned to.
    CallValues& values = call_values_at(t, m);
    // Unlike gosub, no label record is skipped, so every record can be a value.
    for (int k = 1; k <= count && k < kCallValues; ++k) {
        if (arg_present(e, Id("int1").in_run(k - 1))) {
            values.return_ints[size_t(k)] = arg_int(e, Id("int1").in_run(k - 1));
        } else if (arg_present(e, Id("double1").in_run(k - 1))) {
            int p = a.id_to_position[size_t(Id("double1").in_run(k - 1).id())];
            double v = a.raw[size_t(p)] ? eval_float(e, a.raw[size_t(p)], a.length[size_t(p)]) : 0.0;
            if (eval_failed(e)) return -1;
            values.return_doubles[size_t(k)] = v;
        } else if (arg_present(e, Id("text1").in_run(k - 1))) {
            copy_string_grow(values.return_strings[size_t(k)], arg_text(e, Id("text1").in_run(k - 1)).data());
        }
    }
    // Slots past count are cleared, so the caller reads 0, 0.0 or "" for values not returned.
    for (int k = count + 1; k < kCallValues; ++k) {
        values.return_ints[size_t(k)] = 0;
        values.return_doubles[size_t(k)] = 0.0;
        values.return_strings[size_t(k)].clear();
    }
    // A routine may return from inside its own IF or LOOP blocks; the caller's blocks are the
    // ones it had at the call, else its next end-IF or loop-end would close the routine's level
    // and jump to the routine's targets.
    t.if_depth = int8_t(t.call_if_base[n]);
    t.loop_depth = int8_t(t.call_loop_base[n]);
    t.call_depth = int8_t(m);
    // Execution resumes after the gosub instruction, in the script it ran in.
    t.ip = t.return_index[m];
    return script_switch(e, t, t.return_script[m]) < 0 ? -1 : 0;
}

int cmd_label_exists(Engine& e) {
    using Id = ArgsOf<cmd_label_exists>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    // Without the check argument, the command does nothing.
    if (!arg_present(e, Id("check"))) return 0;
    bool found = find_label(e, arg_text(e, Id("label"))) >= 0;
    ArgReference r = arg_reference(e, Id("result"));
    VariableRecord* v = variable_record(e, r.variable);
    // The result variable must be of type 1 or 2. Type 1 stores 1 or 0 as an integer element, type
    // 2 as a float element.
    if (!v || (v->type != 1 && v->type != 2)) {
        report_script_error(e, kErrWrongVariableType, 1);
        return -1;
    }
    if (v->type == 1) store_int_element(e, r.variable, element_of(r), found ? 1 : 0);
    else store_float_element(e, r.variable, element_of(r), found ? 1.0 : 0.0);
    return 0;
}

}  // namespace vantox
