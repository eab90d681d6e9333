// The core's parsers of game data: the project settings and the error texts.
#include <cstddef>
#include <cstdint>

#include "core/engine.h"
#include "core/errors.h"
#include "core/settings.h"
#include "platform/headless/headless_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::HeadlessPlatform platform;
    vantox::Engine engine(platform.platform);
    engine.core.desktop_width = 1920;
    engine.core.desktop_height = 1080;
    std::span<const uint8_t> bytes(data, size);
    vantox::parse_project_settings(engine, bytes);
    vantox::parse_error_texts(engine.core.errors, bytes);
    for (uint32_t code : engine.core.errors.error_codes)
        vantox::report_error_fmt(engine, int32_t(code), 0, {"name", 1, 2.5});
    return 0;
}
