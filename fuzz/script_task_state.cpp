// The task state string as the task start command restores it: outside input from a script
// variable (and so from save files). A restored state is written back out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "app/hooks.h"
#include "core/engine.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform.h"
#include "script/data_files.h"
#include "script/machine_commands.h"
#include "script/object_roots.h"

namespace {

// A script of four no-op instructions, scrambled as the builder writes it.
std::string small_script() {
    std::string file(32, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) file[at + size_t(k)] = char(v >> (8 * k));
    };
    put32(8, 4);
    put32(12, 16);
    put32(24, 16);
    std::string sections(32, '\0');
    for (int i = 0; i < 4; ++i) sections[size_t(4 * i)] = 9;
    auto key = vantox::script_section_key();
    for (size_t j = 0; j < 16; ++j) {
        sections[j] = char(sections[j] ^ key[j % 4]);
        sections[16 + j] = char(sections[16 + j] ^ key[j % 4]);
    }
    return file + sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::HeadlessPlatform host;
    auto engine = std::make_unique<vantox::Engine>(host.platform);
    vantox::install_engine_hooks(*engine);
    vantox::Engine& e = *engine;
    vantox::init_object_trees(e);
    vantox::init_command_table(e);
    e.script.variables.resize(1000);
    e.script.variable_defs.assign(10, 0);
    e.script.script_names = {"main.txt", "Work.txt"};
    e.script.script_table.resize(2);
    std::string script = small_script();
    if (vantox::load_script_bytes(e, 0, script) != 0 || vantox::load_script_bytes(e, 1, script) != 0) return 0;
    vantox::TaskContext* task = vantox::create_task_context(e, vantox::make_owned_node(e, "fuzz", vantox::kLeafNode));
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (vantox::restore_task_state(e, text, task) > 0) {
        std::string out;
        vantox::save_task_state(e, out, task);
    }
    return 0;
}
