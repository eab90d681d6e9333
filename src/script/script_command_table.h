#pragma once
// The script machine's own commands: declarations, blocks, loops, jumps and calls, tasks and
// waits, variables and math, and the codes that only take their arguments.

#include "script/command_binding.h"
#include "script/commands.h"
#include "script/machine_commands.h"

namespace vantox {

inline constexpr CommandBinding kScriptCommands[] = {
    {"args0", "cmd_args_only_0", cmd_args_only_0},
    {"nop9", "cmd_nop", cmd_nop},
    {"elseif", "cmd_else_if", cmd_else_if},
    {"option", "cmd_set_options", cmd_set_options},
    {"args14", "cmd_args_only_14", cmd_args_only_14},
    {"double", "cmd_declare_float", cmd_declare_float},
    {"goto", "cmd_goto", cmd_goto},
    {"gosub", "cmd_gosub", cmd_gosub},
    {"if", "cmd_if", cmd_if},
    {"else", "cmd_else_jump", cmd_else_jump},
    {"ifleave", "cmd_if_leave", cmd_if_leave},
    {"ifretest", "cmd_if_retest", cmd_if_retest},
    {"endif", "cmd_if_end", cmd_if_end},
    {"int", "cmd_declare_int", cmd_declare_int},
    {"nop37", "cmd_nop", cmd_nop},
    {"labelexists", "cmd_label_exists", cmd_label_exists},
    {"let", "cmd_assign", cmd_assign},
    {"loop", "cmd_loop", cmd_loop},
    {"break", "cmd_loop_break", cmd_loop_break},
    {"continue", "cmd_loop_continue", cmd_loop_continue},
    {"endloop", "cmd_loop_end", cmd_loop_end},
    {"math", "cmd_math", cmd_math},
    {"args52", "cmd_args_only_52", cmd_args_only_52},
    {"args53", "cmd_args_only_53", cmd_args_only_53},
    {"args54", "cmd_args_only_54", cmd_args_only_54},
    {"args59", "cmd_args_only_59", cmd_args_only_59},
    {"nop60", "cmd_nop", cmd_nop},
    {"return", "cmd_return", cmd_return},
    {"nop63", "cmd_nop", cmd_nop},
    {"nop65", "cmd_nop", cmd_nop},
    {"nop66", "cmd_nop", cmd_nop},
    {"nop67", "cmd_nop", cmd_nop},
    {"args71", "cmd_args_only_71", cmd_args_only_71},
    {"text", "cmd_declare_string", cmd_declare_string},
    {"timer", "cmd_timer_control", cmd_timer_control},
    {"task", "cmd_task_start", cmd_task_start},
    {"taskend", "cmd_task_end", cmd_task_end},
    {"taskinfo", "cmd_task_info", cmd_task_info},
    {"args83", "cmd_args_only_83", cmd_args_only_83},
    {"varop", "cmd_variable_ops", cmd_variable_ops},
    {"varinfo", "cmd_variable_info", cmd_variable_info},
    {"wait", "cmd_wait", cmd_wait},
};

}  // namespace vantox
