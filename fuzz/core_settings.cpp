// The core's parsers of game data: the project settings, loaded from the game folder as start-up
// loads them, and the error texts.
#include <cstddef>
#include <cstdint>

#include "core/errors.h"
#include "core/settings.h"
#include "files/core_files.h"
#include "folder_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    std::vector<uint8_t> bytes(data, data + size);
    fuzzing::FolderGame game({{"vtbin\\vtcfg.vbn", bytes}});
    Engine& engine = game.e;
    engine.core.desktop_width = 1920;
    engine.core.desktop_height = 1080;
    load_project_settings(engine);
    parse_error_texts(engine.core.errors, bytes);
    for (uint32_t code : engine.core.errors.error_codes)
        report_error_fmt(engine, int32_t(code), 0, {"name", 1, 2.5});
    return 0;
}
