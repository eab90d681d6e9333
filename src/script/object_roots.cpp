/*
 * Keeps the script state's nodes and task contexts alive in vectors of unique pointers and builds
 * the four fixed object trees. A task ends in two steps. end_task unlinks the node and queues it.
 * After the scheduler pass, free_ended_tasks destroys the node and its context, so a command still
 * running in an ended task never uses freed memory.
 */
#include "script/object_roots.h"

#include <algorithm>

#include "core/engine.h"
#include "script/task.h"

namespace vantox {

// The node is owned by e.script.nodes, and the returned pointer stays valid until free_ended_tasks
// erases it.
ObjectNode* make_owned_node(Engine& e, std::string_view name, uint8_t kind) {
    e.script.nodes.push_back(make_object_node(name, kind));
    return e.script.nodes.back().get();
}

TaskContext* create_task_context(Engine& e, ObjectNode* node) {
    if (!node) return nullptr;
    e.script.task_contexts.push_back(std::make_unique<TaskContext>());
    TaskContext* c = e.script.task_contexts.back().get();
    // free_ended_tasks finds the context to destroy through this body pointer.
    node->body = c;
    return c;
}

void end_task(Engine& e, ObjectNode* node) {
    // Ending an unlinked node again queues nothing.
    if (!node_linked(node)) return;
    unlink_tree_node(node);
    e.script.ended_tasks.push_back(node);
}

void free_ended_tasks(Engine& e) {
    ScriptState& s = e.script;
    if (s.ended_tasks.empty()) return;
    std::vector<ObjectNode*> nodes;
    nodes.swap(s.ended_tasks);
    // A task that put itself back after its end (a start of the current task with an order key)
    // lives on; one ended twice is freed once.
    std::erase_if(nodes, [](const ObjectNode* n) { return node_linked(n); });
    // Sorting lets duplicates be dropped and lets the binary searches below find nodes.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    std::vector<void*> bodies;
    for (ObjectNode* n : nodes) {
        bodies.push_back(n->body);
        // Clearing the current task keeps later code from reaching a destroyed context.
        if (n == s.current_task_node || n->body == s.current_task) {
            s.current_task = nullptr;
            s.current_task_node = nullptr;
        }
    }
    // Sorted for the binary search over every owned context.
    std::sort(bodies.begin(), bodies.end());
    std::erase_if(s.task_contexts, [&](const std::unique_ptr<TaskContext>& c) {
        return std::binary_search(bodies.begin(), bodies.end(), static_cast<void*>(c.get()));
    });
    std::erase_if(s.nodes, [&](const std::unique_ptr<ObjectNode>& n) {
        return std::binary_search(nodes.begin(), nodes.end(), n.get());
    });
}

int init_object_trees(Engine& e) {
    ScriptState& s = e.script;
    s.layer_root = make_object_node("", kGroupNode);
    s.menu_root = make_object_node("", kGroupNode);
    s.sound_root = make_object_node("", kGroupNode);
    s.task_tree_root = make_object_node("", kGroupNode);
    insert_child_ordered(s.layer_root.get(), make_owned_node(e, "W0", kGroupNode), 0);
    insert_child_ordered(s.menu_root.get(), make_owned_node(e, "M0", kGroupNode), 0);
    insert_child_ordered(s.sound_root.get(), make_owned_node(e, "S0", kGroupNode), 0);
    create_task_context(e, s.task_tree_root.get());
    ObjectNode* folder = make_owned_node(e, "", kGroupNode);
    // The folder needs a context: run_children skips a child without a body and reads its run
    // flags before descending into a group.
    create_task_context(e, folder);
    insert_child_ordered(s.task_tree_root.get(), folder, 100);
    ObjectNode* system = make_owned_node(e, "SYSTEM", kLeafNode);
    // Only SYSTEM is marked as a system task, so abandon_task never unlinks it.
    create_task_context(e, system)->system_task = 1;
    insert_child_ordered(s.task_tree_root.get(), system, 100);
    s.layer_folder = "W0";
    s.menu_folder = "M0";
    s.task_folder.clear();
    s.sound_folder = "S0";
    return 0;
}

}  // namespace vantox
