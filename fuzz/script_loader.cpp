// The script loader and what runs a loaded script: threaded dispatch, argument decoding and the
// expression evaluator, for a few passes of the scheduler.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/engine.h"
#include "platform/headless/headless_platform.h"
#include "script/data_files.h"
#include "script/object_tree.h"
#include "script/scheduler.h"
#include "script/variables.h"

namespace {

// Every script is scrambled; the input is taken as plain sections so that mutations reach the
// instructions, and scrambled here as the builder would.
void scramble(std::string& file) {
    if (file.size() < 32) return;
    auto key = vantox::script_section_key();
    uint64_t at = 32;
    for (int k = 0; k < 4; ++k) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(file.data()) + 12 + 4 * k;
        uint64_t n = uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
        for (uint64_t j = 0; j < n && at + j < file.size(); ++j) file[at + j] = char(file[at + j] ^ key[j % 4]);
        at += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Waits and timers read the platform's clock.
    vantox::HeadlessPlatform platform;
    auto engine = std::make_unique<vantox::Engine>(platform.platform);
    vantox::Engine& e = *engine;
    vantox::init_object_trees(e);
    vantox::init_command_table(e);
    e.script.variables.resize(1200);
    for (int n = 1000; n < 1010; ++n) {
        vantox::VariableRecord& v = e.script.variables[size_t(n)];
        v.dim_count = n % 3;
        v.dims = {3, 4};
        if (n % 3 == 0) vantox::alloc_int_variable(e, n, 1);
        else if (n % 3 == 1) vantox::alloc_float_variable(e, n, 1.5);
        else vantox::alloc_string_variable(e, n, "abc");
    }
    e.script.script_table.resize(1);
    e.script.script_names.assign(1, "fuzz.txt");
    std::string file(reinterpret_cast<const char*>(data), size);
    scramble(file);
    if (vantox::load_script_bytes(e, 0, file) != 1) return 0;
    vantox::ObjectNode* node = vantox::find_child_of_kind(e.script.task_tree_root.get(), "SYSTEM", vantox::kFindLeaf);
    auto* task = static_cast<vantox::TaskContext*>(node->body);
    if (vantox::switch_task_script(e, *task, 0) != 0) return 0;
    for (int pass = 0; pass < 4 && !e.core.closing_flag; ++pass) {
        e.core.tick_counter++;
        vantox::run_task_tree(e, e.script.task_tree_root.get());
    }
    return 0;
}
