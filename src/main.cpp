// Process entry only; the engine's life is run by core.
#include "core/engine.h"
#include "platform/platform.h"

int main() {
    vantox::Platform platform;
    vantox::Engine engine(platform);
    return 0;
}
