#pragma once
// The script machine's own commands: declarations, blocks, loops, jumps and calls, tasks and
// waits, variables and math, and the codes that only take their arguments.

#include "script/command_binding.h"
#include "script/commands.h"
#include "script/machine_commands.h"

namespace vantox {

inline constexpr CommandBinding kScriptCommands[] = {
    {0, "cmd_args_only_0", cmd_args_only_0},
    {9, "cmd_nop", cmd_nop},
    {11, "cmd_else_if", cmd_else_if},
    {13, "cmd_set_options", cmd_set_options},
    {14, "cmd_args_only_14", cmd_args_only_14},
    {20, "cmd_declare_float", cmd_declare_float},
    {28, "cmd_goto", cmd_goto},
    {29, "cmd_gosub", cmd_gosub},
    {30, "cmd_if", cmd_if},
    {31, "cmd_else_jump", cmd_else_jump},
    {32, "cmd_if_leave", cmd_if_leave},
    {33, "cmd_if_retest", cmd_if_retest},
    {34, "cmd_if_end", cmd_if_end},
    {36, "cmd_declare_int", cmd_declare_int},
    {37, "cmd_nop", cmd_nop},
    {38, "cmd_label_exists", cmd_label_exists},
    {39, "cmd_assign", cmd_assign},
    {41, "cmd_loop", cmd_loop},
    {42, "cmd_loop_break", cmd_loop_break},
    {43, "cmd_loop_continue", cmd_loop_continue},
    {44, "cmd_loop_end", cmd_loop_end},
    {46, "cmd_math", cmd_math},
    {52, "cmd_args_only_52", cmd_args_only_52},
    {53, "cmd_args_only_53", cmd_args_only_53},
    {54, "cmd_args_only_54", cmd_args_only_54},
    {59, "cmd_args_only_59", cmd_args_only_59},
    {60, "cmd_nop", cmd_nop},
    {62, "cmd_return", cmd_return},
    {63, "cmd_nop", cmd_nop},
    {65, "cmd_nop", cmd_nop},
    {66, "cmd_nop", cmd_nop},
    {67, "cmd_nop", cmd_nop},
    {71, "cmd_args_only_71", cmd_args_only_71},
    {75, "cmd_declare_string", cmd_declare_string},
    {76, "cmd_timer_control", cmd_timer_control},
    {77, "cmd_task_start", cmd_task_start},
    {78, "cmd_task_end", cmd_task_end},
    {79, "cmd_task_info", cmd_task_info},
    {83, "cmd_args_only_83", cmd_args_only_83},
    {84, "cmd_variable_ops", cmd_variable_ops},
    {85, "cmd_variable_info", cmd_variable_info},
    {87, "cmd_wait", cmd_wait},
};

}  // namespace vantox
