// The player's settings file vtcfg.dat, as start-up reads it from the executable's folder; an
// empty input stands for a missing file.
#include <cstdint>

#include "core/engine.h"
#include "core/settings.h"
#include "folder_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    std::vector<fuzzing::FuzzFile> files;
    if (size > 0) files.push_back({"vtcfg.dat", std::vector<uint8_t>(data, data + size)});
    fuzzing::FolderGame game(std::move(files));
    load_engine_settings(game.e);
    return 0;
}
