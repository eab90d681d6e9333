#pragma once
// Runs a compiled game from memory on the headless platform, as start-up does: the project data,
// SYSTEM_START, then a few frame ticks. Every command runs through a counter, and an input whose
// scripts use up their instructions ends there, so a script that never yields is not a hang.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/command_table.h"
#include "app/hooks.h"
#include "base/format_constants.h"
#include "core/engine.h"
#include "fuzz_files.h"
#include "platform/headless/headless_platform.h"
#include "script/data_files.h"
#include "script/scheduler.h"

namespace vantox::fuzzing {

struct InstructionBudget {
    static inline uint64_t left = 0;
    static inline std::array<CommandHandler, formats::kCommandCodes> handlers{};
};

template <int Code>
int counted_step(Engine& e) {
    if (InstructionBudget::left == 0) {
        e.core.closing_flag = 1;
        return 1;
    }
    --InstructionBudget::left;
    return InstructionBudget::handlers[Code](e);
}

template <size_t... Codes>
constexpr std::array<CommandHandler, sizeof...(Codes)> counted_steps(std::index_sequence<Codes...>) {
    return {counted_step<int(Codes)>...};
}

// Puts the counted steps in the command table and in the scripts loaded so far; scripts loaded
// later take them from the table.
inline void install_instruction_budget(Engine& e, uint64_t budget) {
    static constexpr auto steps = counted_steps(std::make_index_sequence<formats::kCommandCodes>());
    ScriptState& s = e.script;
    InstructionBudget::left = budget;
    for (size_t c = 0; c < steps.size(); ++c) {
        if (s.command_table[c] == steps[c]) continue;
        InstructionBudget::handlers[c] = s.command_table[c];
        s.command_table[c] = steps[c];
    }
    for (auto& rec : s.script_table) {
        if (!rec) continue;
        for (uint32_t i = 0; i < rec->instruction_count; ++i) {
            uint8_t code = rec->file[32 + 4 * size_t(i)];
            if (code < steps.size()) rec->handlers[i] = steps[code];
        }
    }
    // Tasks hold the script's handler table, not a copy: nothing more to patch.
}

// Starts the game in `folder` and runs up to `frames` ticks within `budget` instructions. Bit k
// (k < 6) of `pause` deactivates window 0 before tick k, so that the scripts pause there. The
// pause then ends inside its loop as the host would end it: window 0 activated at the third
// pump, or before that the game closing (bit 6) or the loop stopped (bit 7).
// `prepare` may fill in the host's doubles and the project's settings once the game is loaded,
// before its scripts run; `after_tick` runs the frame's other steps after each tick's scripts.
inline void run_script_game(MemoryFolder& folder, int frames, uint64_t budget, uint8_t pause = 0,
                            const std::function<void(HeadlessPlatform&, Engine&)>& prepare = {},
                            const std::function<void(HeadlessPlatform&, Engine&)>& after_tick = {}) {
    HeadlessPlatform host;
    host.platform.files = &folder;
    auto engine = std::make_unique<Engine>(host.platform);
    install_engine_hooks(*engine);
    Engine& e = *engine;
    e.core.paths.host_current_folder = "/dev/null/";  // log lines go nowhere
    e.script.window0_active = 1;
    init_command_table(e);
    if (start_script_system(e) != 0) return;
    if (prepare) prepare(host, e);
    install_instruction_budget(e, budget);
    for (int k = 0; k < frames && !e.core.closing_flag && e.script.task_tree_root; ++k) {
        e.core.tick_counter++;
        host.clock.advance(17);
        e.script.window0_active = uint8_t(k >= 6 || !((pause >> k) & 1));
        host.app.pumps = 0;
        host.app.at_pump[3] = [&e] { e.script.window0_active = 1; };
        if (pause & 0x40) host.app.at_pump[2] = [&e] { e.core.closing_flag = 1; };
        if (pause & 0x80) host.app.at_pump[2] = [&e] { e.core.loop_running = 0; };
        update_pause_state(e);
        run_task_tree(e, e.script.task_tree_root.get());
        if (after_tick) after_tick(host, e);
    }
}

}  // namespace vantox::fuzzing
