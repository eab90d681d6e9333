// Process entry only; the engine's life is run by core.
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "app/entry.h"
#include "platform/qt/native_platform.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::unique_ptr<vantox::NativePlatform> native = vantox::make_native_platform(argc, argv);
    if (!native) return vantox::kNoDisplayExitCode;
    auto engine = std::make_unique<vantox::Engine>(native->platform);
    return vantox::engine_main(*engine, args);
}
