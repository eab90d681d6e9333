// The start-up of the script system over a whole game's compiled data (fuzz_files.h): command
// list, variable table, script list, variable definitions, labels into the scripts and the jump
// to SYSTEM_START, then a few frames within an instruction budget.
#include <cstddef>
#include <cstdint>

#include "script_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::fuzzing::MemoryFolder folder;
    folder.files = vantox::fuzzing::decode_files({data, size});
    vantox::fuzzing::run_script_game(folder, 3, 2000);
    return 0;
}
