#pragma once
// The script machine's own commands: declarations and assignment, blocks, loops, jumps and
// calls, tasks and waits, and the variable and math commands. Handlers return 0 to go on, or
// -1 to end the task's run for this pass (after a report, a wait, or the task's own end).

#include <cstdint>
#include <string>
#include <string_view>

#include "script/command_handler.h"

namespace vantox {

struct Engine;
struct TaskContext;

// Declarations (codes 36 int64, 20 double, 75 text) and assignment (code 39).
VANTOX_COMMAND_HANDLER("int", cmd_declare_int);
VANTOX_COMMAND_HANDLER("double", cmd_declare_float);
VANTOX_COMMAND_HANDLER("text", cmd_declare_string);
VANTOX_COMMAND_HANDLER("let", cmd_assign);

// Applies assignment operator op (0 '=' .. 8 '^=') to a number element; an element outside the
// variable or an operator above 8 changes nothing.
void assign_int_op(Engine& e, int64_t var, int64_t element, uint32_t op, int64_t value);
void assign_float_op(Engine& e, int64_t var, int64_t element, uint32_t op, double value);

// Blocks, loops, jumps and calls (codes 30, 11, 31, 32, 33, 34, 41, 42, 43, 44, 28, 29, 62, 38).
VANTOX_COMMAND_HANDLER("if", cmd_if);
VANTOX_COMMAND_HANDLER("elseif", cmd_else_if);
VANTOX_COMMAND_HANDLER("else", cmd_else_jump);
VANTOX_COMMAND_HANDLER("ifleave", cmd_if_leave);
VANTOX_COMMAND_HANDLER("ifretest", cmd_if_retest);
VANTOX_COMMAND_HANDLER("endif", cmd_if_end);
VANTOX_COMMAND_HANDLER("loop", cmd_loop);
VANTOX_COMMAND_HANDLER("break", cmd_loop_break);
VANTOX_COMMAND_HANDLER("continue", cmd_loop_continue);
VANTOX_COMMAND_HANDLER("endloop", cmd_loop_end);
VANTOX_COMMAND_HANDLER("goto", cmd_goto);
VANTOX_COMMAND_HANDLER("gosub", cmd_gosub);
VANTOX_COMMAND_HANDLER("return", cmd_return);
VANTOX_COMMAND_HANDLER("labelexists", cmd_label_exists);

// Tasks and waits (codes 76, 77, 78, 79, 87).
VANTOX_COMMAND_HANDLER("timer", cmd_timer_control);
VANTOX_COMMAND_HANDLER("task", cmd_task_start);
VANTOX_COMMAND_HANDLER("taskend", cmd_task_end);
VANTOX_COMMAND_HANDLER("taskinfo", cmd_task_info);
VANTOX_COMMAND_HANDLER("wait", cmd_wait);

// The task state string: the block and call stacks, the position and the script's name, as
// letter-hex text. save gives its length (-1 for a missing context); restore gives the bytes
// read, or 0 after a report (nothing of the context is changed then), or -1 for a missing
// context. A string is outside input: every length, depth and index is checked.
int save_task_state(const Engine& e, std::string& out, const TaskContext* c);
int restore_task_state(Engine& e, std::string_view text, TaskContext* c);

// Math, variable operations and variable information (codes 46, 84, 85).
VANTOX_COMMAND_HANDLER("math", cmd_math);
VANTOX_COMMAND_HANDLER("varop", cmd_variable_ops);
VANTOX_COMMAND_HANDLER("varinfo", cmd_variable_info);

// The value operators shared by commands that take a number with an assignment operator:
// 0 operand, 1 +, 2 -, 3 x, 4 / (not by 0: current), others current. Arithmetic wraps.
int64_t combine_value(uint32_t op, int64_t current, int64_t operand);

// The engine's MT19937 generator.
void seed_random(Engine& e, uint32_t seed);
uint32_t generate_random_u32(Engine& e);

// Full-width and half-width forms, upper and lower case of code page 932 texts.
std::string sjis_to_full_width(std::string_view s);
std::string sjis_to_half_width(std::string_view s);
std::string sjis_to_upper(std::string_view s);
std::string sjis_to_lower(std::string_view s);

}  // namespace vantox
