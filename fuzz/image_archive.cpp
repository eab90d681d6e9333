// Image archives of any content, loaded by name from a game folder (fuzz_files.h): the tables are
// checked, and every picture of an accepted archive is decoded into a layer, with the decoder
// object kept between pictures.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "folder_game.h"
#include "graphics/archive.h"
#include "graphics/layer.h"
#include "script/object_roots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    fuzzing::FolderGame game({{"pictures.vaf", std::vector<uint8_t>(data, data + size)}});
    Engine& e = game.e;
    if (init_object_trees(e) != 0) return 0;
    ObjectNode* node = create_layer_node(e, e.script.layer_root.get(), "W0/a", 0, 1);
    if (!node || !new_layer_state(e, node)) return 0;
    load_image_archive(e, "missing.vaf");
    if (load_image_archive(e, "pictures.vaf") != 0) return 0;
    int32_t count = e.graphics.images.archive.image_count;
    for (int32_t i = 0; i < count && i < 8; ++i) decode_archive_image(e, node, i);
    decode_archive_image(e, node, -1);
    return 0;
}
