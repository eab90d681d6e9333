// Images into a layer by name over a game folder (fuzz_files.h), loose files and packs alike:
// the name resolved by the project's extension order, the file loaded, decoded by its type and
// installed into one layer, load after load, so that the GIF frame table is reused as it is in
// a game.
#include <cstdint>
#include <string>

#include "folder_game.h"
#include "graphics/image_load.h"
#include "graphics/layer.h"
#include "script/object_roots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    fuzzing::FolderGame game(fuzzing::decode_files({data, size}, 8));
    Engine& e = game.e;
    // The in-memory sources the loader searches first are filled by scripts and the compiler: a
    // file named "<preload>NAME" or "<compiler>NAME" stands for one, and a file named
    // "<appended>" makes the packs those appended to the executable.
    for (const fuzzing::FuzzFile& f : game.folder.files) {
        if (f.name.rfind("<preload>", 0) == 0) {
            PreloadTable& table = e.files.preload_tables[f.bytes.size() % 4];
            PreloadSlot& slot = table.entries[size_t(table.count++)];
            slot.name = f.name.substr(9);
            slot.size = uint32_t(f.bytes.size());
            slot.file_type = file_type_of_name(slot.name);
            slot.data = f.bytes;
        } else if (f.name.rfind("<compiler>", 0) == 0) {
            e.files.compiler_files.push_back({f.name.substr(10), f.bytes});
        } else if (f.name == "<appended>") {
            e.files.packs_appended = 1;
        }
    }
    // PSD comes last so that a name with no other file reaches its refusal.
    const uint8_t order[] = {1, 2, 3, 4, 7};
    std::copy(std::begin(order), std::end(order), e.core.project.image_order);
    if (init_object_trees(e) != 0) return 0;
    build_pack_index(e);
    ObjectNode* node = create_layer_node(e, e.script.layer_root.get(), "W0/a", 0, 1);
    LayerState* body = node ? new_layer_state(e, node) : nullptr;
    if (!body) return 0;
    for (const fuzzing::FuzzFile& f : game.folder.files) {
        // By the name without its extension, as scripts name images, and by the whole name.
        std::string name = f.name.substr(f.name[0] == '<' ? f.name.find('>') + 1 : 0);
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && name.find('\\', dot) == std::string::npos) name.resize(dot);
        load_layer_image(e, *body, name);
        load_layer_image(e, *body, f.name);
        load_layer_image(e, *body, "./x/../" + name);
        load_layer_image(e, *body, ":/" + name);
    }
    load_layer_image(e, *body, "");
    return 0;
}
