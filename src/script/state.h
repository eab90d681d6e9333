#pragma once
// The script machine's state: the object trees, the compiled project data, the tasks and the
// scheduler, the argument decoder, the expression evaluator and the variables.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tree/object_tree.h"
#include "script/task.h"
#include "script/hooks.h"

namespace vantox {

struct Engine;

// One command of the command list (vtc.vbn). Argument ids index the per-argument vectors; an
// instruction naming an id beyond them is decoded as a number without a check.
struct CommandInfo {
    std::string name;
    std::vector<std::string> argument_names;
    std::vector<uint8_t> evaluation_kinds;  // 0 number, 1 text, 2 raw expression
    std::vector<uint8_t> check_kinds;       // 0 none, 1..26
};

struct LabelRecord {
    std::string name;
    uint32_t crc = 0;
    uint32_t instruction_index = 0;
    uint16_t script = 0;
    uint8_t if_depth = 0;
    uint8_t loop_depth = 0;
};

// A loaded script. What load_script_bytes checks before it sets loaded, so that readers of the
// loaded bytes need not check again:
// - instruction i's code and argument count, first_records[i] and line_table[i] exist for every
//   i < instruction_count;
// - first_records[i] points at argument_counts[i] whole records of kArgumentRecordSize bytes
//   inside file (section 2), and each record's id byte is below kArgumentIds;
// - argument_data holds argument_data_size bytes inside file.
// Not checked at load: a record's offset and length into argument_data (raw records may hold a
// jump target there). Readers check them against argument_data_size at use (argument_code),
// and run the expression bytes through the evaluator's bounded token loop.
// An integer expression decoded once from its tokens, for the evaluator's integer mode: only
// constants, reads of user variables and integer operators, with a stack depth checked when
// decoded, so that running it reports nothing. Anything else runs through the token loop.
// A binary operator whose right operand was pushed by the step just before it takes that
// operand from the step itself.
// Where a binary operator's right operand comes from.
enum class FastOperand : uint8_t { popped, value, variable };
struct FastStep {
    uint8_t op = 0;       // the opcode byte; 'H' a variable read, 'L' any constant
    FastOperand operand = FastOperand::popped;
    int32_t var = 0;      // 'H': the variable number
    int64_t value = 0;    // 'L': the constant as the integer arithmetic takes it
};
// Where a decoded form stands: made on first use, and once left to the general steps (the token
// loop, an assignment's own steps) never tried again.
enum class DecodeState : uint8_t { not_decoded, decoded, general_steps };

struct FastExpression {
    DecodeState state = DecodeState::not_decoded;  // general_steps: left to the token loop
    uint8_t depth = 0;  // stack entries left at the end
    uint8_t ref_prefix = 0;  // of the last variable read, as the token loop leaves it
    int32_t ref_variable = 0;
    std::vector<FastStep> steps;
};

// The value an assignment's decoded form reads: its decoded steps, or the one constant or variable
// read they hold, taken without running them.
enum class AssignedValue : uint8_t { steps, constant, variable };

// An assignment instruction decoded on its first run: an integer operator into a user variable
// named without an index, from a value whose expression decodes (see FastExpression). What can
// change between runs (the variables' types and sizes, the evaluator's mode) is asked at each
// run; anything else runs the assignment's own steps.
struct FastAssignment {
    DecodeState state = DecodeState::not_decoded;  // general_steps: left to the assignment's own steps
    uint8_t op = 0;  // the assignment operator byte of the value's record
    AssignedValue shape = AssignedValue::steps;
    int32_t var = 0;
    int32_t value_var = 0;  // AssignedValue::variable
    int64_t constant = 0;   // AssignedValue::constant
    const FastExpression* value = nullptr;
};

struct ScriptRecord {
    uint8_t loaded = 0;  // 1 only once the file was read and checked whole
    uint32_t instruction_count = 0;
    std::vector<uint8_t> file;  // the script file, sections unscrambled in place
    std::vector<CommandHandler> pre_steps;
    std::vector<CommandHandler> handlers;
    const CommandHandler* dispatch_pair[2] = {nullptr, nullptr};
    std::vector<uint8_t> argument_counts;
    std::vector<const uint8_t*> first_records;
    const uint8_t* argument_data = nullptr;
    uint32_t argument_data_size = 0;
    std::vector<uint32_t> line_table;
    // Section 2 and its number of records; the decoded expressions by record, made on first use
    // and dropped with the record when the script is loaded again.
    const uint8_t* records = nullptr;
    size_t record_total = 0;
    std::vector<FastExpression> fast_expressions;
    // By instruction; made with the tables the tasks take (switch_task_script).
    std::vector<FastAssignment> fast_assignments;
};

// A user or system variable. Elements are row-major; a scalar has no dimensions and one element.
struct VariableRecord {
    uint8_t type = 0;  // 0 not declared, 1 int64, 2 double, 3 text
    int8_t dim_count = 0;
    std::array<uint32_t, 8> dims{};
    int64_t element_count = 0;
    std::vector<int64_t> ints;
    std::vector<double> doubles;
    std::vector<std::string> texts;  // Shift-JIS, no NUL inside
};

// The result of decoding one instruction's arguments, by position 1..count; position 0 stays
// empty so that an absent argument (id_to_position 0) reads as 0 and "".
inline constexpr int kArgumentIds = 96;
struct CommandArgs {
    std::array<uint8_t, kArgumentIds> id_to_position{};
    uint8_t record_count = 0;
    std::array<uint32_t, kArgumentIds> id{};
    std::array<uint32_t, kArgumentIds> evaluator_type{};
    std::array<uint32_t, kArgumentIds> op{};
    std::array<uint32_t, kArgumentIds> length{};
    std::array<uint32_t, kArgumentIds> offset{};
    std::array<int64_t, kArgumentIds> value{};
    std::array<std::unique_ptr<char[]>, kArgumentIds> text{};  // 4096 bytes each, NUL-terminated
    std::array<const uint8_t*, kArgumentIds> raw{};
    std::array<uint32_t, kArgumentIds> variable{};
    std::array<uint32_t, kArgumentIds> element{};
    std::array<uint8_t, kArgumentIds> whole{};
};

inline constexpr int kEvalStackSize = 1024;
inline constexpr int kEvalTextBuffers = 1024;
inline constexpr int kEvalTextSize = 4096;  // NUL included
inline constexpr int kEvalNesting = 128;
inline constexpr int kEvalIndexes = 8;

struct EvalEntry {
    int64_t i = 0;
    double d = 0;
    uint16_t text = 0;  // text buffer number, 0 none
};

struct EvalState {
    std::array<EvalEntry, kEvalStackSize> stack{};
    std::array<std::unique_ptr<char[]>, kEvalTextBuffers> text_buffers{};
    std::array<uint16_t, kEvalTextBuffers> text_lengths{};
    uint16_t next_text_buffer = 1;
    uint16_t top = 0;
    uint8_t mode = 1;  // 1 int, 2 double, 3 text/int, 4 text/double
    int16_t depth = 0;  // open element references, at most kEvalNesting
    std::array<uint16_t, kEvalNesting> level_slot{};
    std::array<int32_t, kEvalNesting> level_variable{};
    std::array<uint8_t, kEvalNesting> level_prefix{};
    int32_t ref_variable = 0;
    int64_t ref_element = 0;
    uint8_t ref_whole = 0;
    uint8_t ref_prefix = 0;
    uint8_t index_count = 0;
    std::array<uint64_t, kEvalIndexes> indexes{};
    uint8_t declaration_mode = 0;
    uint8_t refusal_flag = 0;
    uint8_t variables_enabled = 1;
    uint8_t failed = 0;  // the last evaluation stopped on an error
};

struct ScriptState {
    // Object trees and their current folders.
    std::unique_ptr<ObjectNode> layer_root, menu_root, task_tree_root, sound_root;
    std::vector<std::unique_ptr<ObjectNode>> nodes;           // folder nodes and live task nodes
    std::vector<std::unique_ptr<TaskContext>> task_contexts;  // the contexts of those nodes
    // Tasks taken out of the tree during the scheduler pass; freed once it ends (end_task).
    std::vector<ObjectNode*> ended_tasks;
    std::string layer_folder = "W0";
    std::string menu_folder = "M0";
    std::string task_folder;
    std::string sound_folder = "S0";

    // Compiled project data.
    std::array<CommandHandler, 101> command_table{};
    std::vector<CommandInfo> commands;  // from vtc.vbn, by code
    std::vector<std::string> errno_texts;
    std::array<uint8_t, 256> key_code_map{};
    uint32_t project_value = 0;  // vtt.vbn offset 12, system variable 72
    std::vector<VariableRecord> variables;  // 0..N
    std::vector<std::unique_ptr<ScriptRecord>> script_table;
    // A script loaded so far plays movies: their decoder is worth loading before it is asked for.
    uint8_t movie_command_loaded = 0;
    std::vector<std::string> script_names;
    std::vector<uint8_t> variable_defs;  // vtv.vbn as read
    uint64_t declared_variable_bytes = 0;  // made so far from variable_defs, against kMaxDeclaredBytes
    std::vector<LabelRecord> label_table;
    std::array<uint32_t, 256> label_buckets{};
    std::array<uint8_t, 4> script_key{};

    // Scheduler.
    TaskContext* current_task = nullptr;
    ObjectNode* current_task_node = nullptr;
    uint32_t current_instruction = 0;
    uint8_t yield_flag = 0;
    // The pause and the switch that prevents it are written on the thread of the frame tick and
    // read by the sound thread in every turn.
    std::atomic<uint8_t> paused_flag{0};
    // A task asked for the scheduler pass to run again within the tick.
    std::atomic<int32_t> rerun_requested{0};
    std::atomic<uint8_t> keep_running_flag{1};
    uint32_t pause_start = 0;
    std::array<uint8_t, 5> timer_running{0, 1, 1, 1, 1};  // timers 1..4
    std::array<uint32_t, 5> timer_start{};
    std::array<uint32_t, 5> timer_stop{};
    uint64_t debug_instruction_count = 0;
    uint8_t corner_bits = 0;
    // Window 0's active flag, the one copy of it: window 0's messages and the input poll write
    // it on the thread of the frame tick; the scheduler and the input read it there, the sound
    // thread in every turn. Inactive until window 0's first activation: it is shown only after
    // the first tick's scripts ran. Scripts and sound go on meanwhile through keep_running_flag.
    std::atomic<uint8_t> window0_active{0};
    // The engine's random generator (math command); seeded at start-up.
    std::mt19937 random_generator;

    CommandArgs args;
    std::array<uint8_t, 128> option_flags = [] {
        std::array<uint8_t, 128> a{};
        a.fill(1);
        return a;
    }();
    EvalState eval;
    ScriptHooks hooks;
};

}  // namespace vantox
