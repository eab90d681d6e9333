// The index over a game folder's packs (fuzz_files.h): the scan of the game folder and its "pac"
// folders, update packs and their precedence, the limits on packs and entries, then loads of
// every entry each pack names, which the index answers from the pack that wins.
#include <cstdint>

#include "core/engine.h"
#include "files/pack.h"
#include "fuzz_files.h"
#include "pack_loads.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    fuzzing::MemoryFolder folder;
    // Enough files for the limit of 100 packs.
    folder.files = fuzzing::decode_files({data, size}, 128);
    Platform platform;
    platform.files = &folder;
    Engine e(platform);
    e.core.paths.host_current_folder = "/dev/null/";
    init_descramble_tables(e.files);
    if (build_pack_index(e) != 0) return 0;
    for (const fuzzing::FuzzFile& f : folder.files) fuzzing::load_pack_entries(e, f.bytes, 16);
    return 0;
}
