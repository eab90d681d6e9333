/*
 * Looks up the current task's script name and the source line of its current instruction, for the
 * headers of script error reports.
 */
#include "script/location.h"

#include "core/engine.h"

namespace vantox {

bool script_error_location(const Engine& e, std::string* name, int32_t* line) {
    const ScriptState& s = e.script;
    const TaskContext* t = s.current_task;
    // A missing line table or an out-of-range index gives false, not a guess.
    if (!t || !t->line_table || s.current_instruction >= t->instruction_count) return false;
    if (t->script >= s.script_names.size()) return false;
    if (name) *name = s.script_names[t->script];
    if (line) *line = int32_t(t->line_table[s.current_instruction]);
    return true;
}

}  // namespace vantox
