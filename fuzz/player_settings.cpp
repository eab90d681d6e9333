// The player's settings file vtcfg.dat, as start-up reads it from the executable's folder.
#include <cstdint>

#include "core/engine.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::EngineSettings settings;
    vantox::parse_engine_settings(settings, {data, size});
    return 0;
}
