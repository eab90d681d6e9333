// Image archives of any content: the tables are checked, and every picture of an accepted
// archive is decoded into a layer, with the decoder object kept between pictures.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/engine.h"
#include "graphics/archive.h"
#include "graphics/layer.h"
#include "platform/platform.h"
#include "script/object_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    Platform platform;
    Engine e(platform);
    if (init_object_trees(e) != 0) return 0;
    ObjectNode* node = create_layer_node(e, e.script.layer_root.get(), "W0/a", 0, 1);
    if (!node || !new_layer_state(e, node)) return 0;
    if (parse_image_archive(std::vector<uint8_t>(data, data + size), e.graphics.images.archive) != 0) return 0;
    int32_t count = e.graphics.images.archive.image_count;
    for (int32_t i = 0; i < count && i < 8; ++i) decode_archive_image(e, node, i);
    decode_archive_image(e, node, -1);
    return 0;
}
