#include "core/engine.h"
#include "script/object_roots.h"
#include "script/task.h"

namespace vantox {

ObjectNode* make_owned_node(Engine& e, std::string_view name, uint8_t kind) {
    e.script.nodes.push_back(make_object_node(name, kind));
    return e.script.nodes.back().get();
}

TaskContext* create_task_context(Engine& e, ObjectNode* node) {
    if (!node) return nullptr;
    e.script.task_contexts.push_back(std::make_unique<TaskContext>());
    TaskContext* c = e.script.task_contexts.back().get();
    node->body = c;
    return c;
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
    create_task_context(e, folder);
    insert_child_ordered(s.task_tree_root.get(), folder, 100);
    ObjectNode* system = make_owned_node(e, "SYSTEM", kLeafNode);
    create_task_context(e, system)->system_task = 1;
    insert_child_ordered(s.task_tree_root.get(), system, 100);
    s.layer_folder = "W0";
    s.menu_folder = "M0";
    s.task_folder.clear();
    s.sound_folder = "S0";
    return 0;
}

}  // namespace vantox
