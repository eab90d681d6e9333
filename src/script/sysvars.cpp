// System variables: values read from the engine's state, the memory status from the machine at
// each read; windows, input, sound and the message buffers answer through the script hooks.

#include <algorithm>

#include "core/engine.h"
#include "base/sjis.h"
#include "core/errors.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "script/scheduler.h"
#include "script/system_variables.h"
#include "script/variables.h"

namespace vantox {

namespace {

// An element index valid for the call, return and start arrays, 0 to kCallValues - 1; an index
// outside it reads as 0, 0.0 or an empty text in the getters.
bool slot_ok(int64_t e) { return e >= 0 && e < kCallValues; }

// The parameters and return values of the current task's call level; null when it has none.
const CallValues* call_values(const TaskContext* t, int64_t el) {
    // Without a current task or with a bad index this gives null, and each caller then returns its
    // zero value.
    if (!t || !slot_ok(el)) return nullptr;
    // The call depth is clamped into 0..kBlockLevels - 1 first, so a depth outside that range
    // reads the nearest end level.
    return reached_call_values(*t, size_t(std::clamp<int>(t->call_depth, 0, kBlockLevels - 1)));
}

// Local time as year, month, day, weekday, hour, minute, second, millisecond; all 0 on a
// platform without a clock, which never reads the host's.
int64_t local_time_field(Engine& en, int64_t e) {
    // e outside 0..7 gives 0, and the clock is asked afresh at every call, once for each field
    // read.
    if (!en.platform.clock || e < 0 || e >= 8) return 0;
    LocalTime t = en.platform.clock->local_time();
    const int64_t f[8] = {t.year, t.month, t.day, t.day_of_week, t.hour, t.minute, t.second, t.milliseconds};
    return f[e];
}

// Without a process interface a default MemoryFacts is returned.
MemoryFacts memory_now(Engine& e) { return e.platform.process ? e.platform.process->memory_facts() : MemoryFacts{}; }

}  // namespace

void record_start_time(Engine& e) {
    // The engine's start-up records its start time first; a script system started on its own
    // takes the time of its own start.
    if (e.core.start_time[0] == 0)
        for (int k = 0; k < 8; ++k) e.core.start_time[k] = int32_t(local_time_field(e, k));
    // From the state's defaults timers 1..4 are running, so after this each reads the milliseconds
    // since this moment.
    uint32_t now = script_now_ms(e);
    for (int j = 1; j <= 4; ++j) e.script.timer_start[size_t(j)] = now;
}

// A number the switch does not answer goes to the read_window_sysvar hook; without the hook, or if
// it leaves value alone, the read gives 0.
int64_t get_sysvar_int(Engine& e, int32_t n, int64_t el) {
    ScriptState& s = e.script;
    const TaskContext* t = s.current_task;
    switch (n) {
    case sysvar("time"):
        // Elements 0..7 ask the clock now, and 8..15 return the copy taken by record_start_time,
        // e.g. element 12 is field 4, the start hour.
        if (el >= 0 && el < 8) return local_time_field(e, el);
        if (el >= 8 && el < 16) return e.core.start_time[el - 8];
        return 0;
    case sysvar("timer"):
        if (el == 0) return script_now_ms(e);
        if (el >= 1 && el <= 4) {
            // A running timer measures up to now and a stopped one up to its stop time. The
            // unsigned subtraction stays right across the 32-bit wrap: start 0xFFFFFF00 and end
            // 0x100 give 0x200, 512 ms.
            uint32_t end = s.timer_running[size_t(el)] ? script_now_ms(e) : s.timer_stop[size_t(el)];
            return uint32_t(end - s.timer_start[size_t(el)]);
        }
        return 0;
    case sysvar("os"): return e.core.os_code;
    case sysvar("graphics_version"): return e.core.log.directx_version;
    case sysvar("memory_total"): return int64_t(memory_now(e).total_bytes);
    case sysvar("memory_load"): {
        MemoryFacts m = memory_now(e);
        // The used share is (total - avail) * 100 / total, with avail capped at total so the
        // difference is never negative; e.g. total 8000 and avail 2000 give 75, and a zero total
        // gives 0 instead of a division.
        return m.total_bytes ? int64_t((m.total_bytes - std::min(m.avail_bytes, m.total_bytes)) * 100 / m.total_bytes) : 0;
    }
    case sysvar("memory_free"): return int64_t(memory_now(e).avail_bytes);
    case sysvar("folder_read_only"): return e.core.folder_not_writable;
    case sysvar("debug"): return e.core.project.debug;
    case sysvar("argument_count"): return e.core.argument_count;
    // Reads the innermost loop level's counter; depth 0 (no open loop) or a depth at or past
    // kBlockLevels reads 0.
    case sysvar("loop_pass"): return t && t->loop_depth > 0 && t->loop_depth < kBlockLevels ? t->loop_counter[size_t(t->loop_depth)] : 0;
    case sysvar("constant_999"): return 999;
    case sysvar("call_int"): return call_values(t, el) ? call_values(t, el)->call_ints[size_t(el)] : 0;
    case sysvar("return_int"): return call_values(t, el) ? call_values(t, el)->return_ints[size_t(el)] : 0;
    case sysvar("start_int"): return t && slot_ok(el) ? t->start_ints[size_t(el)] : 0;
    case sysvar("engine_version"): return 450;
    case sysvar("desktop_bits"): return e.core.desktop_bits;
    case sysvar("desktop_width"): return e.core.desktop_width;
    case sysvar("desktop_height"): return e.core.desktop_height;
    case sysvar("settings_value"): return e.core.settings.system_variable_69;
    case sysvar("project_value"): return s.project_value;
    // Counts only the task tree root's direct children.
    case sysvar("task_count"): return s.task_tree_root ? s.task_tree_root->child_count : 0;
    default: break;
    }
    int64_t value = 0;
    if (s.hooks.read_window_sysvar) s.hooks.read_window_sysvar(e, n, el, value);
    return value;
}

// No hook fallback here: any number other than these four reads 0.0.
double get_sysvar_double(Engine& e, int32_t n, int64_t el) {
    const TaskContext* t = e.script.current_task;
    switch (n) {
    case sysvar("pi"): return 3.141592653589793;
    case sysvar("call_double"): return call_values(t, el) ? call_values(t, el)->call_doubles[size_t(el)] : 0.0;
    case sysvar("return_double"): return call_values(t, el) ? call_values(t, el)->return_doubles[size_t(el)] : 0.0;
    case sysvar("start_double"): return t && slot_ok(el) ? t->start_doubles[size_t(el)] : 0.0;
    default: return 0.0;
    }
}

void get_sysvar_string(Engine& e, int32_t n, int64_t el, std::string& out) {
    ScriptState& s = e.script;
    const TaskContext* t = s.current_task;
    // Cleared first, so every path that sets nothing returns an empty text.
    out.clear();
    switch (n) {
    case sysvar("arguments"):
        // Slot 0 is the program, 1..8 the arguments; other numbers read as empty.
        if (el >= 0 && el < 9) out = e.core.arguments[size_t(el)];
        return;
    case sysvar("dropped_files"):
        // A missing hook, or one that returns false for el, reports kErrIndexOutOfRange, and out
        // keeps whatever the hook wrote.
        if (!s.hooks.dropped_file_name || !s.hooks.dropped_file_name(e, el, out)) report_script_error(e, kErrIndexOutOfRange, 1);
        return;
    case sysvar("call_text"): if (call_values(t, el)) out = call_values(t, el)->call_strings[size_t(el)]; return;
    case sysvar("return_text"): if (call_values(t, el)) out = call_values(t, el)->return_strings[size_t(el)]; return;
    case sysvar("start_text"): if (t && slot_ok(el)) out = t->start_strings[size_t(el)]; return;
    case sysvar("exe_folder"): out = e.core.paths.exe_folder; return;
    case sysvar("working_folder"): out = e.core.paths.working_folder; return;
    case sysvar("save_folder"): out = "save\\"; return;
    case sysvar("appdata_folder"): out = e.core.paths.appdata_folder; return;
    case sysvar("documents_folder"): out = e.core.paths.documents_folder; return;
    case sysvar("message_text"):
    case sysvar("message_ops"):
        if (s.hooks.message_buffer_text) out = s.hooks.message_buffer_text(e, n);
        return;
    case sysvar("task_name"): if (s.current_task_node) out = s.current_task_node->name; return;
    // The element is cut to its low byte, so element 321 (0x141) gives the one byte 0x41, and
    // element 0 gives a text of one NUL byte.
    case sysvar("byte_text"): out.assign(1, char(uint8_t(el))); return;
    case sysvar("layer_folder"): out = s.layer_folder; return;
    case sysvar("sound_folder"): out = s.sound_folder; return;
    case sysvar("task_folder"): out = s.task_folder; return;
    case sysvar("menu_folder"): out = s.menu_folder; return;
    default: return;
    }
}

int set_sysvar_int(Engine& e, int32_t n, int64_t el, int64_t value) {
    // A number below kFirstUserVariable whose record has type 2 takes no integer write; it returns
    // 0 without reporting anything.
    if (n >= 0 && n < kFirstUserVariable) {
        VariableRecord* v = variable_record(e, n);
        if (v && v->type == 2) return 0;
    }
    // The key counters are written per key index, and there is no key index below 1.
    const ScriptHooks& hooks = e.script.hooks;
    // The key check comes before the hook, so writing $92[0] fails even if the hook would take it;
    // any write the hook refuses is reported as read-only and gives -1.
    if ((n == sysvar("key") && el < 1) || !hooks.write_window_sysvar || !hooks.write_window_sysvar(e, n, el, value)) {
        report_script_error(e, kErrReadOnlySystemVariable, 1);
        return -1;
    }
    return 0;
}

// Only the layer and menu folders are stored here, and the message texts are passed to their hook,
// giving 0 even without one; every other number, task_folder and sound_folder included, is refused
// with -1. The element is ignored.
int set_sysvar_string(Engine& e, int32_t n, int64_t, std::string_view text) {
    ScriptState& s = e.script;
    // Folders hold at most 255 bytes; a longer text is cut at a character boundary.
    auto fit = [](std::string_view t) {
        size_t n = 0;
        for (size_t i = 0; i < t.size();) {
            size_t len = sjis_char_len(t, i);
            // A character that would end past kObjectFolderMax is dropped whole, so with one byte
            // of room left a two-byte character is cut and the prefix before it is kept.
            if (i + len > kObjectFolderMax) break;
            i += len;
            n = i;
        }
        return std::string(t.substr(0, n));
    };
    switch (n) {
    case sysvar("layer_folder"): s.layer_folder = fit(text); return 0;
    case sysvar("menu_folder"): s.menu_folder = fit(text); return 0;
    case sysvar("message_text"):
    case sysvar("message_ops"):
        if (s.hooks.set_message_buffer_text) s.hooks.set_message_buffer_text(e, n, text);
        return 0;
    default: report_script_error(e, kErrReadOnlySystemVariable, 1); return -1;
    }
}

}  // namespace vantox
