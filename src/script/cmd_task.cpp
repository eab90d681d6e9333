// Task start, end and information, the timer and pause settings, the wait command, and the
// task state string that carries a task's block and call stacks through a script variable.

#include <algorithm>

#include "base/int_math.h"
#include "base/sjis.h"
#include "core/engine.h"
#include "platform/platform.h"
#include "script/command_list.h"
#include "script/data_files.h"
#include "script/machine_commands.h"
#include "script/machine_util.h"
#include "script/object_roots.h"
#include "script/scheduler.h"
#include "script/variables.h"

namespace vantox {

using namespace machine;

namespace {

// Used only to name the task-start command in restore_task_state's report of a missing script.
constexpr int kTaskStart = command_code("task");

// A task path normalised against the task folder (no blanks): 1 group, 0 leaf, -1 reported.
int task_path(Engine& e, std::string& dest, std::string_view path) {
    return resolve_object_path(e, dest, path, e.script.task_folder, false);
}

// The leaf task at a normalised path; null (no report) when missing, null with the report
// kErrPathFolderMissing when a folder of the path is missing (*failed set then).
ObjectNode* find_task(Engine& e, std::string_view path, bool* failed) {
    // A null node alone doesn't tell a missing task from a missing folder. Whether the lookup
    // added an error report decides which case it was.
    size_t reports = e.core.errors.reports.size();
    ObjectNode* n = find_object_node(e, e.script.task_tree_root.get(), path, kFindLeaf);
    *failed = !n && e.core.errors.reports.size() != reports;
    // A node without a body is returned as missing, so callers can cast body without a null check.
    return n && n->body ? n : nullptr;
}

}  // namespace

// A nonzero frame count takes precedence over milliseconds. Setting either wait returns -1; with
// both absent or zero the command returns 0 and changes nothing.
int cmd_wait(Engine& e) {
    using Id = ArgsOf<cmd_wait>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    TaskContext& t = task(e);
    if (arg_present(e, Id("frames")) && arg_int(e, Id("frames")) != 0) {
        t.wait_frames = uint32_t(arg_int(e, Id("frames")));
        return -1;
    }
    if (arg_present(e, Id("ms")) && arg_int(e, Id("ms")) != 0) {
        // The wake time is in uint32_t milliseconds, so it wraps past 2^32 like script_now_ms.
        t.wake_time = script_now_ms(e) + uint32_t(arg_int(e, Id("ms")));
        return -1;
    }
    return 0;
}

int cmd_timer_control(Engine& e) {
    using Id = ArgsOf<cmd_timer_control>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    ScriptState& s = e.script;
    if (arg_present(e, Id("no_screensaver")) && s.hooks.block_screensaver)
        s.hooks.block_screensaver(e, uint8_t(arg_int(e, Id("no_screensaver"))));
    // Keeping on while inactive can only be switched while the window is active.
    if (arg_present(e, Id("run_inactive")) && s.window0_active == 1) s.keep_running_flag = uint8_t(arg_int(e, Id("run_inactive")));
    // Timers 1 to 4 come from a run of consecutive argument ids that starts at timer1. Index k
    // equals j, so slot 0 of the timer arrays is never touched here.
    for (int j = 1; j <= 4; ++j) {
        if (!arg_present(e, Id("timer1").in_run(j - 1))) continue;
        uint8_t v = uint8_t(arg_int(e, Id("timer1").in_run(j - 1)));
        size_t k = size_t(j);
        uint32_t now = script_now_ms(e);
        // Only a change of state acts. Restarting moves timer_start forward by the stopped time:
        // start 1000, stopped at 3000, restarted at 5000 gives start 3000, so 2000 ms have elapsed
        // at 5000.
        if (s.timer_running[k] && v == 0) {
            s.timer_running[k] = 0;
            s.timer_stop[k] = now;
        } else if (!s.timer_running[k] && v == 1) {
            s.timer_running[k] = 1;
            s.timer_start[k] += now - s.timer_stop[k];
            s.timer_stop[k] = 0;
        }
    }
    return 0;
}

// Operator 0 sets, 1 to 3 add, subtract and multiply with wrap-around, and 4 divides but keeps
// current when the operand is 0. Other operators keep current, e.g. op 9 on 5 gives 5.
int64_t combine_value(uint32_t op, int64_t current, int64_t operand) {
    switch (op) {
    case 0: return operand;
    case 1: return wrap_add(current, operand);
    case 2: return wrap_sub(current, operand);
    case 3: return wrap_mul(current, operand);
    case 4: return operand ? int_div(current, operand) : current;
    default: return current;
    }
}

int cmd_task_start(Engine& e) {
    using Id = ArgsOf<cmd_task_start>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    ScriptState& s = e.script;
    std::string_view path = arg_text(e, Id("path"));
    std::string dest;
    ObjectNode* node = nullptr;
    // An empty path means the task now running.
    if (path.empty()) {
        node = s.current_task_node;
    } else {
        int kind = task_path(e, dest, path);
        if (kind < 0) return -1;
        // Kind 1 is a group, which cannot be started as a task.
        if (kind == 1) {
            report_script_error_fmt(e, kErrGroupNotTask, 1, {command_name(e, Id::code), path});
            return -1;
        }
        bool failed = false;
        node = find_task(e, dest, &failed);
        if (failed) return -1;
    }
    int64_t key = 1;
    bool has_key = arg_present(e, Id("order"));
    if (has_key) {
        // A found node's key is cut to its low 32 bits and read as signed, while a new task counts
        // from 1. The result is raised to at least 1: base 3 minus 10 gives -7, stored as 1.
        int64_t base = node ? int64_t(int32_t(uint32_t(uint64_t(node->order_key)))) : 1;
        key = std::max<int64_t>(combine_value(arg_operator(e, Id("order")), base, arg_int(e, Id("order"))), 1);
        if (node) relink_tree_node(node, key);
    }
    // Without an existing task, only a label can create one.
    if (!node && !arg_present(e, Id("label"))) {
        report_script_error_fmt(e, kErrTaskMissing, 1, {command_name(e, Id::code), path});
        return -1;
    }
    TaskContext* t = node ? static_cast<TaskContext*>(node->body) : nullptr;
    if (arg_present(e, Id("label"))) {
        int32_t label = find_label(e, arg_text(e, Id("label")));
        if (label < 0) {
            report_script_error_fmt(e, kErrLabelMissing, 1, {arg_text(e, Id("label"))});
            return -1;
        }
        // The leaf name is the text after the last '/' that starts a one-byte character, so a
        // Shift JIS trail byte equal to '/' is not a separator. "a/b/run" names the leaf "run".
        if (!node) {
            ObjectNode* parent = resolve_parent_node(e, dest, s.task_tree_root.get());
            if (!parent) return -1;
            size_t last = 0;
            for_each_sjis_char(dest, [&](size_t i, size_t n) {
                if (n == 1 && dest[i] == '/') last = i + 1;
            });
            node = make_owned_node(e, std::string_view(dest).substr(last), kLeafNode);
            insert_child_ordered(parent, node, key);
            t = create_task_context(e, node);
            if (!t) return -1;
        }
        // Starting at a label moves the task to the label's instruction and script and clears its
        // save ticket.
        const LabelRecord& l = s.label_table[size_t(label)];
        t->ip = l.instruction_index;
        t->save_ticket = 0;
        if (switch_task_script(e, *t, l.script) < 0) return -1;
        // Start values 1 to kCallValues-1 are cleared first, then int1..int10 and
        // double1..double10 fill what is given. Doubles are read through arg_int, so they hold
        // whole numbers.
        for (int k = 1; k < kCallValues; ++k) {
            t->start_ints[size_t(k)] = 0;
            t->start_doubles[size_t(k)] = 0.0;
            t->start_strings[size_t(k)].clear();
        }
        for (int k = 1; k <= 10; ++k) {
            if (arg_present(e, Id("int1").in_run(k - 1))) t->start_ints[size_t(k)] = arg_int(e, Id("int1").in_run(k - 1));
            if (arg_present(e, Id("double1").in_run(k - 1))) t->start_doubles[size_t(k)] = double(arg_int(e, Id("double1").in_run(k - 1)));
        }
    }
    // t is set by here: a missing task without a label returned above, and a label creates one.
    if (arg_present(e, Id("run"))) t->run_a = uint8_t(arg_int(e, Id("run")));
    if (arg_present(e, Id("run_b"))) t->run_b = uint8_t(arg_int(e, Id("run_b")));
    if (arg_present(e, Id("state"))) {
        // The script is switched again only when the restored state names another script or the
        // task has no dispatch pair yet.
        uint16_t old_script = t->script;
        // 0 is a reported failure as much as -1: the task must not run on a half-read state.
        if (restore_task_state(e, arg_text(e, Id("state")), t) <= 0) return -1;
        if ((t->script != old_script || !t->dispatch_pair[0]) && switch_task_script(e, *t, t->script) < 0) return -1;
    }
    // The order key is applied once even with the re-run request: applying it a second time
    // would add or multiply twice.
    if (arg_present(e, Id("rerun"))) e.script.rerun_requested = 1;
    return 0;
}

int cmd_task_end(Engine& e) {
    using Id = ArgsOf<cmd_task_end>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    ScriptState& s = e.script;
    std::string_view path = arg_text(e, Id("path"));
    if (path.empty()) {
        // A task ending itself returns -1, while ending another task returns 0. A system task can
        // end neither way.
        if (s.current_task && s.current_task->system_task) {
            report_script_error_fmt(e, kErrEndSystemTask, 1, {command_name(e, Id::code)});
            return -1;
        }
        end_task(e, s.current_task_node);
        return -1;
    }
    std::string dest;
    if (task_path(e, dest, path) < 0) return -1;
    bool failed = false;
    ObjectNode* node = find_task(e, dest, &failed);
    if (failed) return -1;
    // The path "SYSTEM" is refused even when no task exists there.
    if (dest == "SYSTEM" || (node && static_cast<TaskContext*>(node->body)->system_task)) {
        report_script_error_fmt(e, kErrEndSystemTask, 1, {command_name(e, Id::code)});
        return -1;
    }
    if (!node) {
        report_script_error_fmt(e, kErrTaskMissing, 1, {command_name(e, Id::code), path});
        return -1;
    }
    end_task(e, node);
    return 0;
}

int cmd_task_info(Engine& e) {
    using Id = ArgsOf<cmd_task_info>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    ScriptState& s = e.script;
    ArgReference r = arg_reference(e, Id("result"));
    int64_t el = element_of(r);
    std::string_view path = arg_text(e, Id("path"));
    ObjectNode* node = nullptr;
    int64_t line = 0;
    if (path.empty()) {
        node = s.current_task_node;
        const TaskContext* t = s.current_task;
        // For the running task, the line is that of the instruction executing now.
        if (t && t->line_table && s.current_instruction < t->instruction_count) line = t->line_table[s.current_instruction];
    } else {
        std::string dest;
        if (task_path(e, dest, path) < 0) return -1;
        bool failed = false;
        node = find_task(e, dest, &failed);
        if (failed) return -1;
        if (node) {
            // The line of the instruction it ran last; a task that never ran stands at its first.
            const auto* t = static_cast<const TaskContext*>(node->body);
            uint32_t i = t->ip ? t->ip - 1 : 0;
            if (t->line_table && i < t->instruction_count) line = t->line_table[i];
        }
    }
    // For a missing task the result is cleared by its own type: 0 for integer and float variables,
    // an empty text for type 3.
    VariableRecord* result = variable_record(e, r.variable);
    uint8_t rtype = result ? result->type : 0;
    if (!node || !node->body) {
        if (rtype == 1 || rtype == 2) store_int_element(e, r.variable, el, 0);
        else if (rtype == 3) store_string_element(e, r.variable, el, "");
        return 0;
    }
    const auto& t = *static_cast<const TaskContext*>(node->body);
    // Each query stores one value and returns at once, so the order of the checks below decides
    // which one a command with several selectors answers.
    auto put = [&](int64_t v) {
        store_int_element(e, r.variable, el, v);
        return 0;
    };
    if (arg_present(e, Id("exists"))) return put(1);
    if (arg_present(e, Id("run"))) return put(t.run_a);
    if (arg_present(e, Id("run_b"))) return put(t.run_b);
    if (arg_present(e, Id("order"))) return put(node->order_key);
    if (arg_present(e, Id("script"))) {
        // The script name is only written to a text variable; any other result is left unchanged.
        if (rtype == 3 && t.script < s.script_names.size()) store_string_element(e, r.variable, el, s.script_names[t.script]);
        return 0;
    }
    if (arg_present(e, Id("line"))) return put(line);
    if (arg_present(e, Id("message_word1"))) return put(t.message_word_a);
    if (arg_present(e, Id("message_word2"))) return put(t.message_word_b);
    if (arg_present(e, Id("if_depth"))) return put(t.if_depth);
    if (arg_present(e, Id("call_depth"))) return put(t.call_depth);
    if (arg_present(e, Id("loop_depth"))) return put(t.loop_depth);
    if (arg_present(e, Id("script_number"))) return put(t.script);
    // The state string is only produced for a text result. Other result types get nothing stored,
    // and 0 is returned.
    if (arg_present(e, Id("state")) && rtype == 3) {
        std::string text;
        if (save_task_state(e, text, &t) < 0) return -1;
        store_string_element(e, r.variable, el, text);
    }
    return 0;
}

// The state string. Numbers are letter-hex: each nibble v is the letter 'a' + v.

namespace {

// Every state string begins with these 8 bytes, and restore compares them byte for byte.
constexpr uint8_t kStateHeader[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// The most significant nibble comes first: put_hex(out, 0x1f, 2) appends "bp".
void put_hex(std::string& out, uint32_t v, int nibbles) {
    for (int k = nibbles - 1; k >= 0; --k) out += char('a' + ((v >> (4 * k)) & 15));
}

// Reads the string part by part; any short read or letter outside 'a'..'p' fails it for good.
struct StateReader {
    std::string_view s;
    // The next unread position; restore starts it just past the 8-byte header.
    size_t at = 0;
    // Once false it stays false, and hex then returns 0 without reading, so one check at the end
    // covers every field.
    bool ok = true;

    uint32_t hex(int nibbles) {
        uint32_t v = 0;
        // The remaining length is compared by subtraction, which cannot overflow because at never
        // passes the end.
        if (!ok || s.size() - at < size_t(nibbles)) {
            ok = false;
            return 0;
        }
        for (int k = 0; k < nibbles; ++k) {
            uint8_t c = uint8_t(s[at++]);
            if (c < 'a' || c > 'p') ok = false;
            // A bad letter is still consumed and masked into the value, but ok is cleared, so the
            // value is never used.
            v = v << 4 | uint32_t((c - 'a') & 15);
        }
        return v;
    }
    uint32_t byte() { return hex(2); }
    uint32_t word() { return hex(8); }
};

// What a state string sets, read whole before any of it reaches the task.
struct TaskStateFields {
    uint32_t if_depth = 0, call_depth = 0, loop_depth = 0;
    // The if and loop stacks use entries 1..depth. Call frames keep their bases in 1..depth but
    // their return points in 0..depth-1, the same layout save_task_state writes.
    std::array<uint8_t, kBlockLevels> if_loop_depth{};
    std::array<uint32_t, kBlockLevels> if_start{}, if_end{};
    uint8_t reserved_a = 0, reserved_b = 0;
    std::array<uint8_t, kBlockLevels> call_if_base{}, call_loop_base{};
    std::array<uint32_t, kBlockLevels> return_index{};
    std::array<uint16_t, kBlockLevels> return_script{};
    std::array<uint8_t, kBlockLevels> loop_if_depth{};
    std::array<uint32_t, kBlockLevels> loop_start{}, loop_end{};
    std::array<int64_t, kBlockLevels> loop_counter{}, loop_count{};
    uint32_t message_word_a = 0, ip = 0;
};

// Returns 0, which callers treat as failure just like -1, e.g. cmd_task_start refuses any result
// of 0 or less.
int bad_state(Engine& e) {
    report_error(e, kErrStateDamaged, 1);
    return 0;
}

// The instruction count of script n, loading it; -1 when it cannot be loaded.
int64_t instructions_of(Engine& e, uint32_t n) {
    // Loads script n as needed before reading its instruction count.
    if (load_script(e, n) != 0) return -1;
    return e.script.script_table[n]->instruction_count;
}

}  // namespace

// Writes, in order: header, if levels, reserved_a, call frames, loop levels, reserved_b, message
// word, ip, then the script name's length and raw bytes. Returns the string length, or -1 without
// a context.
int save_task_state(const Engine& e, std::string& out, const TaskContext* c) {
    if (!c) return -1;
    out.assign(reinterpret_cast<const char*>(kStateHeader), sizeof kStateHeader);
    // Depths are clamped to 0..kBlockLevels-1, so a negative depth writes no levels and restore's
    // depth check always passes on saved strings.
    auto depth = [](int8_t d) { return uint32_t(std::clamp<int>(d, 0, kBlockLevels - 1)); };
    uint32_t d = depth(c->if_depth);
    put_hex(out, d, 2);
    for (size_t k = 1; k <= d; ++k) {
        put_hex(out, c->if_loop_depth[k], 2);
        put_hex(out, c->if_start[k], 8);
        put_hex(out, c->if_end[k], 8);
    }
    put_hex(out, c->reserved_a, 2);
    uint32_t g = depth(c->call_depth);
    put_hex(out, g, 2);
    for (size_t k = 0; k < g; ++k) {
        put_hex(out, c->call_if_base[k + 1], 2);
        put_hex(out, c->call_loop_base[k + 1], 2);
        put_hex(out, c->return_index[k], 8);
        // return_script is 16 bits wide but is written as 8 nibbles, matching the word that
        // restore reads.
        put_hex(out, c->return_script[k], 8);
    }
    uint32_t l = depth(c->loop_depth);
    put_hex(out, l, 2);
    for (size_t k = 1; k <= l; ++k) {
        put_hex(out, c->loop_if_depth[k], 2);
        put_hex(out, c->loop_start[k], 8);
        put_hex(out, c->loop_end[k], 8);
        // Loop counters keep only their low 32 bits. Restore sign-extends them, so -1 comes back
        // as -1, but values outside int32 come back changed.
        put_hex(out, uint32_t(uint64_t(c->loop_counter[k])), 8);
        put_hex(out, uint32_t(uint64_t(c->loop_count[k])), 8);
    }
    put_hex(out, c->reserved_b, 2);
    put_hex(out, c->message_word_a, 8);
    put_hex(out, c->ip, 8);
    const auto& names = e.script.script_names;
    std::string_view name = c->script < names.size() ? std::string_view(names[c->script]) : std::string_view();
    put_hex(out, uint32_t(name.size()), 8);
    out += name;
    return int(out.size());
}

// Parses everything into f first, and c changes only after every check passes. Returns the bytes
// used from header through name, 0 after a report, or -1 without a context.
int restore_task_state(Engine& e, std::string_view text, TaskContext* c) {
    if (!c) return -1;
    if (text.size() < sizeof kStateHeader || text.substr(0, 8) != std::string_view(reinterpret_cast<const char*>(kStateHeader), 8))
        return bad_state(e);
    StateReader r{text, 8};
    TaskStateFields f;
    // Depths index 64-entry stacks: a string may not name more than 63 levels.
    f.if_depth = r.byte();
    // Each depth is checked before its loop, so the per-level arrays are only indexed within the
    // stacks.
    if (f.if_depth >= uint32_t(kBlockLevels)) return bad_state(e);
    for (size_t k = 1; k <= f.if_depth; ++k) {
        f.if_loop_depth[k] = uint8_t(r.byte());
        f.if_start[k] = r.word();
        f.if_end[k] = r.word();
    }
    f.reserved_a = uint8_t(r.byte());
    f.call_depth = r.byte();
    if (f.call_depth >= uint32_t(kBlockLevels)) return bad_state(e);
    for (size_t k = 0; k < f.call_depth; ++k) {
        f.call_if_base[k + 1] = uint8_t(r.byte());
        f.call_loop_base[k + 1] = uint8_t(r.byte());
        f.return_index[k] = r.word();
        uint32_t script = r.word();
        // Each caller's script number must exist in the name table before it is narrowed to 16
        // bits.
        if (script >= e.script.script_names.size()) return bad_state(e);
        f.return_script[k] = uint16_t(script);
    }
    f.loop_depth = r.byte();
    if (f.loop_depth >= uint32_t(kBlockLevels)) return bad_state(e);
    for (size_t k = 1; k <= f.loop_depth; ++k) {
        f.loop_if_depth[k] = uint8_t(r.byte());
        f.loop_start[k] = r.word();
        f.loop_end[k] = r.word();
        f.loop_counter[k] = int32_t(r.word());
        f.loop_count[k] = int32_t(r.word());
    }
    f.reserved_b = uint8_t(r.byte());
    f.message_word_a = r.word();
    f.ip = r.word();
    uint32_t n = r.word();
    // One check of ok covers every read above, since a short read turns all later reads into
    // zeros. The name length must also fit in what is left of the text.
    if (!r.ok || n > text.size() - r.at) return bad_state(e);
    // Depths recorded per level must stay inside the stacks as well.
    for (size_t k = 1; k <= f.if_depth; ++k)
        if (f.if_loop_depth[k] >= kBlockLevels) return bad_state(e);
    for (size_t k = 1; k <= f.loop_depth; ++k)
        if (f.loop_if_depth[k] >= kBlockLevels) return bad_state(e);
    for (size_t k = 1; k <= f.call_depth; ++k)
        if (f.call_if_base[k] >= kBlockLevels || f.call_loop_base[k] >= kBlockLevels) return bad_state(e);
    std::string_view name = text.substr(r.at, n);
    const auto& names = e.script.script_names;
    int64_t script = -1;
    // Names are compared with ASCII letters folded to lower case, and the first match wins, so
    // "Main" finds a script named "main".
    for (size_t k = 0; k < names.size() && script < 0; ++k) {
        if (names[k].size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            uint8_t a = uint8_t(name[i]), b = uint8_t(names[k][i]);
            if (a >= 'A' && a <= 'Z') a = uint8_t(a + 32);
            if (b >= 'A' && b <= 'Z') b = uint8_t(b + 32);
            same = a == b;
        }
        if (same) script = int64_t(k);
    }
    if (script < 0) {
        report_error_fmt(e, kErrSavedTaskMissing, 1, {command_name(e, kTaskStart), name});
        return 0;
    }
    // Positions must lie in their scripts: the task's own, and each caller's return point.
    if (f.ip >= instructions_of(e, uint32_t(script))) return bad_state(e);
    for (size_t k = 0; k < f.call_depth; ++k)
        if (f.return_index[k] > instructions_of(e, f.return_script[k])) return bad_state(e);
    c->if_depth = int8_t(f.if_depth);
    c->if_loop_depth = f.if_loop_depth;
    c->if_start = f.if_start;
    c->if_end = f.if_end;
    c->reserved_a = f.reserved_a;
    c->call_depth = int8_t(f.call_depth);
    c->call_if_base = f.call_if_base;
    c->call_loop_base = f.call_loop_base;
    c->return_index = f.return_index;
    c->return_script = f.return_script;
    c->loop_depth = int8_t(f.loop_depth);
    c->loop_if_depth = f.loop_if_depth;
    c->loop_start = f.loop_start;
    c->loop_end = f.loop_end;
    c->loop_counter = f.loop_counter;
    c->loop_count = f.loop_count;
    c->reserved_b = f.reserved_b;
    c->message_word_a = f.message_word_a;
    c->ip = f.ip;
    // The save ticket is cleared as on a label start, then the matched script number is set.
    c->save_ticket = 0;
    c->script = uint16_t(script);
    // The bytes consumed: the header and fields up to r.at, plus the name's n bytes.
    return int(r.at + n);
}

}  // namespace vantox
