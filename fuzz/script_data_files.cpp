// The parsers of the compiled project data: command list, variable table, script list, labels
// and the variable definitions (with the global variables they create).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/engine.h"
#include "platform/headless/headless_platform.h"
#include "platform/platform.h"
#include "script/data_files.h"
#include "script/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::HeadlessPlatform host;
    auto engine = std::make_unique<vantox::Engine>(host.platform);
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vantox::parse_command_list(*engine, bytes);
    vantox::parse_script_list(*engine, bytes);
    vantox::parse_label_table(*engine, bytes);
    if (!engine->script.label_table.empty()) vantox::find_label(*engine, engine->script.label_table.back().name);
    // Definitions against a table of a fixed size, so that their numbers mostly land in it.
    engine->script.variables.resize(1100);
    engine->script.variable_defs.assign(data, data + size);
    vantox::init_script_variables(*engine, -1);
    vantox::init_script_variables(*engine, 0);
    vantox::parse_variable_table(*engine, bytes);
    return 0;
}
