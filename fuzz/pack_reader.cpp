// The pack index and entry reader over one pack in memory: registration, the index build,
// lookups and loads (check, repair, inflate) of every entry the index names.
#include <cstdint>

#include "core/engine.h"
#include "files/pack.h"
#include "fuzz_files.h"
#include "pack_loads.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    fuzzing::MemoryFolder folder;
    folder.files.push_back({"data.vpf", std::vector<uint8_t>(data, data + size)});
    Platform platform;
    platform.files = &folder;
    Engine e(platform);
    e.core.paths.host_current_folder = "/dev/null/";  // repair log lines go nowhere
    init_descramble_tables(e.files);
    if (build_pack_index(e) != 0 || e.files.pack_count != 1) return 0;
    fuzzing::load_pack_entries(e, {data, size});
    return 0;
}
