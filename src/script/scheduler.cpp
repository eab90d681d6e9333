/*
 * Runs the task tree once per tick. run_children walks each group from its last child to its first
 * and skips tasks that are stopped, already run this tick, or waiting for text, frames or a wake
 * time. It hands the rest to run_task, which dispatches instructions until one yields or the
 * engine closes. run_task_tree then frees the tasks ended in the pass. The pause follows window
 * 0's activity: it selects the dispatch table and shifts running timers by its length when it
 * ends.
 */
#include "script/scheduler.h"

#include "core/closing.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/texts.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "script/data_files.h"
#include "script/decoded.h"
#include "script/machine_commands.h"
#include "script/object_roots.h"

namespace vantox {

uint32_t script_now_ms(const Engine& e) {
    return e.platform.clock->now_ms();
}

// Clearing run_a makes run_children skip the task from now on, and the empty tables make run_task
// report if it is reached anyway.
void abandon_task(Engine& e, ObjectNode* node, TaskContext& task) {
    task.run_a = 0;
    task.dispatch_pair[0] = task.dispatch_pair[1] = nullptr;
    task.instruction_count = 0;
    if (!task.system_task) end_task(e, node);
}

namespace {

// Every this many instructions of debug mode, the mouse is looked at for the corner quit.
constexpr uint64_t kCornerCheckInterval = 1024;

// Debug mode's way out of a game that holds the screen: the mouse taken into all four corners
// of the desktop, in any order, asks whether to quit.
void check_debug_corners(Engine& e) {
    ScriptState& s = e.script;
    WindowSystem* ws = e.platform.windows;
    if (!ws) return;
    int32_t x = 0, y = 0;
    ws->cursor_position(-1, x, y);  // no window: screen coordinates
    int32_t w = e.core.desktop_width, h = e.core.desktop_height;
    // Only the outer 9 pixels of each edge count, and each check marks at most one corner: bit 1
    // top-left, 2 bottom-left, 4 top-right, 8 bottom-right.
    if (x <= 8 && y <= 8)
        s.corner_bits |= 1;
    else if (x <= 8 && y >= h - 9)
        s.corner_bits |= 2;
    else if (x >= w - 9 && y <= 8)
        s.corner_bits |= 4;
    else if (x >= w - 9 && y >= h - 9)
        s.corner_bits |= 8;
    // Only all four bits (15) ask; the bits are cleared before asking, whatever the answer.
    if (s.corner_bits != 15) return;
    s.corner_bits = 0;
    if (!e.platform.dialogs) return;
    MessageBoxRequest box;
    box.caption = texts::kDebugCornerCaption;
    box.text = texts::kDebugCornerText;
    box.buttons = MessageBoxRequest::Buttons::YesNo;
    box.icon = MessageBoxRequest::Icon::Information;
    Window0Size w0;
    // The box gets an owner only when window 0's window itself exists.
    box.has_owner = window0_record_size(e, w0) && w0.exists;
    MessageBoxAnswer answer = MessageBoxAnswer::None;
    auto ask = [&] { answer = e.platform.dialogs->ask(box); };
    // The box needs the pointer.
    if (e.core.errors.hooks.with_box_cursor)
        e.core.errors.hooks.with_box_cursor(e, ask);
    else
        ask();
    if (answer == MessageBoxAnswer::Yes) request_close(e, CloseReason::DebugCornerAnswered);
}

void run_task(Engine& e, ObjectNode* node, TaskContext& t) {
    ScriptState& s = e.script;
    s.yield_flag = 0;
    while (!e.core.closing_flag && s.yield_flag == 0) {
        uint32_t i = t.ip;
        if (!t.dispatch_pair[0] || i >= t.instruction_count) {
            // Off the end of the script or a jump outside it: nothing there to run.
            s.current_instruction = t.instruction_count ? t.instruction_count - 1 : 0;
            report_script_error_fmt(e, kErrUnknownCommand, 1, {int64_t(i)});
            abandon_task(e, node, t);
            return;
        }
        // ip is advanced before the handler runs, so a jump or call handler can overwrite it.
        t.ip = i + 1;
        s.current_instruction = i;
        // Table 1 is used while running normally or when kept running through a pause; table 0 is
        // used while paused.
        int sel = (s.keep_running_flag || !s.paused_flag) ? 1 : 0;
        CommandHandler handler = t.dispatch_pair[sel][i];
        // The commonest instruction runs here through its decoded form, without the call.
        if (handler == cmd_assign && t.fast_assignments && run_decoded_assignment(e, t, i)) s.yield_flag = 0;
        else s.yield_flag = uint8_t(handler(e));
        if (e.core.project.debug && ++s.debug_instruction_count % kCornerCheckInterval == 0) check_debug_corners(e);
    }
}

void run_children(Engine& e, ObjectNode* node) {
    ScriptState& s = e.script;
    uint32_t count = node->child_count;
    // The count is read once; a position no longer filled after a task ends gives null and is
    // skipped.
    for (int64_t k = count; k >= 1; --k) {
        if (e.core.closing_flag) return;
        ObjectNode* child = get_nth_child(node, k);
        if (!child || !child->body) continue;
        auto* t = static_cast<TaskContext*>(child->body);
        if (!t->run_a || !t->run_b) continue;
        if (child->kind == kGroupNode) {
            run_children(e, child);
            continue;
        }
        s.current_task = t;
        s.current_task_node = child;
        // The stamp lets a task run at most once per tick, even if the pass reaches it twice.
        if (t->tick_stamp == e.core.tick_counter) continue;
        t->tick_stamp = e.core.tick_counter;
        if (s.hooks.update_text_wait) s.hooks.update_text_wait(e, *t);
        if (t->waiting_for_text) continue;
        // A wait of 3 frames skips two visits and runs on the third: 3 to 2, 2 to 1, 1 to 0.
        if (t->wait_frames) t->wait_frames--;
        // Compared as a signed difference so that the 32-bit clock may wrap.
        if (t->wake_time && int32_t(script_now_ms(e) - t->wake_time) >= 0) t->wake_time = 0;
        if (t->wait_frames || t->wake_time) continue;
        run_task(e, child, *t);
    }
}

}  // namespace

bool window0_record_size(const Engine& e, Window0Size& out) {
    const ScriptHooks& hooks = e.script.hooks;
    return hooks.window0_size && hooks.window0_size(e, out);
}

int run_task_tree(Engine& e, ObjectNode* node) {
    if (!node) return 0;
    run_children(e, node);
    // Only now can no command of the pass still be running in a task that was ended.
    free_ended_tasks(e);
    return 0;
}

int instruction_pre_step(Engine& e) {
    ScriptState& s = e.script;
    // While paused, this polls every 10 ms until window 0 is active again, the pump reports the
    // run ending, or the loop stops; 1 then tells the caller not to run the instruction.
    while (s.paused_flag) {
        update_pause_state(e);
        if (!s.paused_flag) break;
        if (s.hooks.pump_during_pause && s.hooks.pump_during_pause(e)) {
            e.core.loop_running = 0;
            return 1;
        }
        if (!e.core.loop_running || e.core.closing_flag) return 1;
        e.platform.clock->sleep_ms(10);
    }
    TaskContext* t = s.current_task;
    // Otherwise the current instruction runs through table 1, and its handler's result is
    // returned.
    if (!t || !t->dispatch_pair[1] || s.current_instruction >= t->instruction_count) return 1;
    return t->dispatch_pair[1][s.current_instruction](e);
}

void update_pause_state(Engine& e) {
    ScriptState& s = e.script;
    // Keep-running overrides any pause and ends it without shifting timers.
    if (s.keep_running_flag) {
        s.paused_flag = 0;
        return;
    }
    if (!s.window0_active && !s.paused_flag) start_pause(e);
    else if (s.window0_active && s.paused_flag) end_pause(e);
}

void start_pause(Engine& e) {
    e.script.paused_flag = 1;
    e.script.pause_start = script_now_ms(e);
}

void end_pause(Engine& e) {
    ScriptState& s = e.script;
    // Unsigned subtraction stays right across a clock wrap: started at 1000 and ended at 4000,
    // each running timer 1 to 4 has its start moved by 3000, so the pause is not counted.
    uint32_t elapsed = script_now_ms(e) - s.pause_start;
    for (int j = 1; j <= 4; ++j)
        if (s.timer_running[size_t(j)]) s.timer_start[size_t(j)] += elapsed;
    s.paused_flag = 0;
    s.pause_start = 0;
}

int switch_task_script(Engine& e, TaskContext& t, uint32_t script) {
    ScriptState& s = e.script;
    if (load_script(e, script) != 0) {
        report_error_fmt(e, kErrFileMissing, 1, {script_file_name(script)});
        // A task whose script failed to load is left with no code, so run_task reports and
        // abandons it on its next turn.
        t.dispatch_pair[0] = t.dispatch_pair[1] = nullptr;
        t.instruction_count = 0;
        return -1;
    }
    ScriptRecord& r = *s.script_table[script];
    // Sized once, so that the decoded forms stay where tasks point at them.
    if (r.fast_assignments.size() != r.instruction_count) r.fast_assignments.assign(r.instruction_count, {});
    if (r.fast_expressions.size() != r.record_total) r.fast_expressions.assign(r.record_total, {});
    t.script = uint16_t(script);
    t.dispatch_pair[0] = r.dispatch_pair[0];
    t.dispatch_pair[1] = r.dispatch_pair[1];
    t.argument_counts = r.argument_counts.data();
    t.first_records = r.first_records.data();
    t.argument_data = r.argument_data;
    t.argument_data_size = r.argument_data_size;
    // The line table is what script_error_location reads for reports.
    t.line_table = r.line_table.data();
    t.fast_assignments = r.fast_assignments.data();
    t.instruction_count = r.instruction_count;
    return 0;
}

}  // namespace vantox
