#pragma once
// Tasks run cooperatively: once per scheduler pass every runnable task executes instructions
// until a command yields. Also the pause while window 0 is inactive and the script clock.

#include <cstdint>

namespace vantox {

struct Engine;
struct ObjectNode;
struct TaskContext;

// The millisecond clock of scripts (wrapping 32 bits).
uint32_t script_now_ms(const Engine& e);

// One pass over the children of node, last child first; then the tasks ended in it are freed.
// Returns 0.
int run_task_tree(Engine& e, ObjectNode* node);

// Entry 0 of every instruction's dispatch pair: waits out the pause, then runs the command.
int instruction_pre_step(Engine& e);

void update_pause_state(Engine& e);
void start_pause(Engine& e);
void end_pause(Engine& e);

// Points the task at script n: loads it and copies its tables. A script that cannot be loaded
// is reported (kErrFileMissing with its file name, fatal) and gives -1; the task keeps nothing of it.
int switch_task_script(Engine& e, TaskContext& task, uint32_t script);

// Ends a task that cannot go on (runs off its script, jumps outside it): it is taken out of the
// task tree (end_task) and never runs again.
void abandon_task(Engine& e, ObjectNode* node, TaskContext& task);

}  // namespace vantox
