#pragma once
// The script machine's own commands: declarations and assignment, blocks, loops, jumps and
// calls, tasks and waits, and the variable and math commands. Handlers return 0 to go on, or
// -1 to end the task's run for this pass (after a report, a wait, or the task's own end).

#include <cstdint>
#include <string>
#include <string_view>

namespace vantox {

struct Engine;
struct TaskContext;

// Declarations (codes 36 int64, 20 double, 75 text) and assignment (code 39).
int cmd_declare_int(Engine& e);
int cmd_declare_float(Engine& e);
int cmd_declare_string(Engine& e);
int cmd_assign(Engine& e);

// Applies assignment operator op (0 '=' .. 8 '^=') to a number element; an element outside the
// variable or an operator above 8 changes nothing.
void assign_int_op(Engine& e, int64_t var, int64_t element, uint32_t op, int64_t value);
void assign_float_op(Engine& e, int64_t var, int64_t element, uint32_t op, double value);

// Blocks, loops, jumps and calls (codes 30, 11, 31, 32, 33, 34, 41, 42, 43, 44, 28, 29, 62, 38).
int cmd_if(Engine& e);
int cmd_else_if(Engine& e);
int cmd_else_jump(Engine& e);
int cmd_if_leave(Engine& e);
int cmd_if_retest(Engine& e);
int cmd_if_end(Engine& e);
int cmd_loop(Engine& e);
int cmd_loop_break(Engine& e);
int cmd_loop_continue(Engine& e);
int cmd_loop_end(Engine& e);
int cmd_goto(Engine& e);
int cmd_gosub(Engine& e);
int cmd_return(Engine& e);
int cmd_label_exists(Engine& e);

// Tasks and waits (codes 76, 77, 78, 79, 87).
int cmd_timer_control(Engine& e);
int cmd_task_start(Engine& e);
int cmd_task_end(Engine& e);
int cmd_task_info(Engine& e);
int cmd_wait(Engine& e);

// The task state string: the block and call stacks, the position and the script's name, as
// letter-hex text. save gives its length (-1 for a missing context); restore gives the bytes
// read, or 0 after a report (nothing of the context is changed then), or -1 for a missing
// context. A string is outside input: every length, depth and index is checked.
int save_task_state(const Engine& e, std::string& out, const TaskContext* c);
int restore_task_state(Engine& e, std::string_view text, TaskContext* c);

// Math, variable operations and variable information (codes 46, 84, 85).
int cmd_math(Engine& e);
int cmd_variable_ops(Engine& e);
int cmd_variable_info(Engine& e);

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
