// The pack index and entry reader over one pack in memory: registration, the index build,
// lookups and loads (check, repair, inflate) of every entry the index names.
#include <cstdint>

#include "folder_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    fuzzing::FolderGame game({{"data.vpf", std::vector<uint8_t>(data, data + size)}});
    if (build_pack_index(game.e) != 0 || game.e.files.pack_count != 1) return 0;
    fuzzing::load_pack_entries(game.e, {data, size});
    return 0;
}
