// The index over a game folder's packs (fuzz_files.h): the scan of the game folder and its "pac"
// folder, update packs and their precedence, the limits on packs and entries, then loads of
// every entry each pack names, which the index answers from the pack that wins.
#include <cstdint>

#include "folder_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    // Enough files for the limit of 100 packs.
    fuzzing::FolderGame game(fuzzing::decode_files({data, size}, 128));
    if (build_pack_index(game.e) != 0) return 0;
    for (const fuzzing::FuzzFile& f : game.folder.files) fuzzing::load_pack_entries(game.e, f.bytes, 16);
    return 0;
}
