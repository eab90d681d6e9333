#pragma once
// The script state's own object trees: their roots, the task contexts and the folder nodes,
// and the tasks' lives from their start to their end.

#include <string_view>

#include "tree/object_tree.h"

namespace vantox {

struct TaskContext;

// Creates the four trees' roots: layer root with group "W0", menu root with "M0", sound root
// with "S0", and the task root (with its own context) holding the group "" and the leaf task
// "SYSTEM", both with order key 100. The current folders return to "W0", "M0", "", "S0".
// 0, or -1 after a report.
int init_object_trees(Engine& e);

// Gives node a fresh context (run flags 1, everything else zero) owned by the script state.
// Null node: null.
TaskContext* create_task_context(Engine& e, ObjectNode* node);

// Creates a node owned by the script state (task nodes, folder nodes of the fixed trees).
ObjectNode* make_owned_node(Engine& e, std::string_view name, uint8_t kind);

// Takes a task out of the task tree. Its node and context live until the scheduler pass ends:
// the task may be the one running, which goes on until its command yields. A node out of the
// tree already is left alone.
void end_task(Engine& e, ObjectNode* node);
// After a pass: frees the node and context of every task ended in it that is still out of the
// tree. The current task, when it is one of them, becomes none.
void free_ended_tasks(Engine& e);

}  // namespace vantox
