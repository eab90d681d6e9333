#pragma once
// A task's context: where it stands in its script, its waits, and the stacks of its IF, LOOP
// and call blocks with the parameters and return values of each call level. Levels count from
// 1; entry 0 of a per-level array is unused except where noted.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantox {

struct ScriptRecord;
struct FastAssignment;
using CommandHandler = int (*)(struct Engine&);

inline constexpr int kBlockLevels = 64;  // IF, LOOP and call levels 0..63
inline constexpr int kCallValues = 11;   // parameters and return values 1..10

// The parameters a call level was given and the values returned to it, 1..10 each.
struct CallValues {
    std::array<int64_t, kCallValues> call_ints{};
    std::array<double, kCallValues> call_doubles{};
    std::array<std::string, kCallValues> call_strings{};
    std::array<int64_t, kCallValues> return_ints{};
    std::array<double, kCallValues> return_doubles{};
    std::array<std::string, kCallValues> return_strings{};
};

struct TaskContext {
    uint64_t tick_stamp = 0;
    uint8_t system_task = 0;
    uint8_t waiting_for_text = 0;
    int8_t if_depth = 0;
    std::array<uint8_t, kBlockLevels> if_loop_depth{};
    std::array<uint32_t, kBlockLevels> if_start{};
    std::array<uint32_t, kBlockLevels> if_end{};
    uint8_t reserved_a = 0;
    int8_t call_depth = 0;
    std::array<uint8_t, kBlockLevels> call_if_base{};
    std::array<uint8_t, kBlockLevels> call_loop_base{};
    std::array<uint32_t, kBlockLevels> return_index{};   // by caller level g from 0
    std::array<uint16_t, kBlockLevels> return_script{};  // by caller level g from 0
    int8_t loop_depth = 0;
    std::array<uint8_t, kBlockLevels> loop_if_depth{};
    std::array<uint32_t, kBlockLevels> loop_start{};
    std::array<uint32_t, kBlockLevels> loop_end{};
    std::array<int64_t, kBlockLevels> loop_counter{};
    std::array<int64_t, kBlockLevels> loop_count{};  // -1 endless
    uint8_t reserved_b = 0;
    // By call level, only as deep as the task's calls have gone (all 64 levels would make a
    // task weigh 70 KB); a level not reached yet holds zeros and empty texts.
    std::vector<CallValues> call_values;
    std::array<int64_t, kCallValues> start_ints{};
    std::array<double, kCallValues> start_doubles{};
    std::array<std::string, kCallValues> start_strings{};
    uint32_t message_word_a = 0;
    uint32_t message_word_b = 0;
    uint8_t run_a = 1;
    uint8_t run_b = 1;
    uint32_t wait_frames = 0;
    uint32_t wake_time = 0;  // milliseconds of the script clock, 0 none
    // The save write the task's save command waits for (0 none): the command comes back to it
    // only while the task holds it. Dropped when the task is started again at a label or put
    // back from a state text; an ended task leaves the tree, and the save writes forget it.
    uint64_t save_ticket = 0;
    uint32_t ip = 0;
    // Copies of the loaded script's tables (set by switch_task_script). The instruction count
    // travels with them so that no index past the script is ever dispatched.
    const CommandHandler* dispatch_pair[2] = {nullptr, nullptr};
    const uint8_t* argument_counts = nullptr;
    const uint8_t* const* first_records = nullptr;
    const uint8_t* argument_data = nullptr;
    uint32_t argument_data_size = 0;
    const uint32_t* line_table = nullptr;
    FastAssignment* fast_assignments = nullptr;
    uint32_t instruction_count = 0;
    uint16_t script = 0;
};

// Call level n's values, made when the task first reaches that level.
inline CallValues& call_values_at(TaskContext& t, size_t n) {
    if (t.call_values.size() <= n) t.call_values.resize(n + 1);
    return t.call_values[n];
}

// Call level n's values to read; null for a level the task never reached.
inline const CallValues* reached_call_values(const TaskContext& t, size_t n) {
    return n < t.call_values.size() ? &t.call_values[n] : nullptr;
}

}  // namespace vantox
