// The layer image-operation command on fuzzed arguments: which ids are present, their numbers
// (rectangles, sizes, margins, values, method numbers) and the layer paths, over small layers
// A and B and a group. Every operation must stay inside its buffers and allocate within bounds.
//
// Input: [A width u8][A height u8][B width u8][B height u8][A has_alpha u8], then records of
// [id u8][value i32 LE]; ids 0, 1 and 2 pick a path from a short list by the value, id 5 sets
// a text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "app/command_table.h"
#include "app/hooks.h"
#include "core/engine.h"
#include "effects/image_operation.h"
#include "graphics/layer.h"
#include "platform/headless/headless_platform.h"
#include "script/data_files.h"
#include "script/object_roots.h"

namespace {

constexpr const char* kPaths[] = {"a", "b", "c", "g/", "g/x", "missing/x", "", "a/b"};

void make_layer(vantox::Engine& e, const char* path, int w, int h, uint8_t has_alpha, uint8_t seed) {
    vantox::ObjectNode* n = vantox::create_layer_node(e, e.script.layer_root.get(), path, vantox::kLeafNode, 2);
    vantox::LayerState* s = vantox::new_layer_state(e, n);
    if (!s) return;
    s->width = w;
    s->height = h;
    s->has_alpha = has_alpha;
    s->pixels = vantox::alloc_pixel_buffer(e, nullptr, w, h, nullptr);
    for (int i = 0; s->pixels && i < 4 * w * h; ++i) s->pixels[i] = uint8_t(i * 37 + seed);
}

}  // namespace

// Canvases and resizes may ask for up to the engine's 2 GB layer limit; filling that much takes
// longer than an input may. Above 256 MB the allocation fails here instead, as on a machine short
// of memory, which reaches the operations' out-of-memory exits.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=256"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    vantox::HeadlessPlatform host;
    auto engine = std::make_unique<vantox::Engine>(host.platform);
    vantox::install_engine_hooks(*engine);
    vantox::Engine& e = *engine;
    e.core.paths.host_current_folder = "/dev/null/";  // log lines go nowhere
    vantox::init_object_trees(e);
    vantox::init_command_table(e);
    make_layer(e, "W0/a", 1 + data[0] % 24, 1 + data[1] % 24, data[4] & 1, 3);
    make_layer(e, "W0/b", 1 + data[2] % 24, 1 + data[3] % 24, data[4] >> 1 & 1, 7);
    vantox::ObjectNode* g = vantox::create_layer_node(e, e.script.layer_root.get(), "W0/g", vantox::kGroupNode, 1);
    if (vantox::LayerState* s = vantox::new_layer_state(e, g)) {
        s->width = 8;
        s->height = 8;
        s->pixels = vantox::alloc_pixel_buffer(e, nullptr, 8, 8, nullptr);
    }

    vantox::CommandArgs& args = e.script.args;
    args.id_to_position.fill(0);
    uint8_t position = 0;
    for (size_t at = 5; at + 5 <= size && position + 1 < vantox::kArgumentIds; at += 5) {
        int id = data[at] % 57;
        int32_t value;
        std::memcpy(&value, data + at + 1, 4);
        uint8_t p = args.id_to_position[size_t(id)];
        if (!p) {
            p = ++position;
            args.id_to_position[size_t(id)] = p;
        }
        args.value[p] = value;
        if (id <= 2 || id == 5) {
            std::string text = id == 5 ? std::string("ab\x82\xa0") : kPaths[uint32_t(value) % 8];
            args.text[p] = std::make_unique<char[]>(vantox::kEvalTextSize);
            std::memcpy(args.text[p].get(), text.c_str(), text.size() + 1);
        }
    }
    args.record_count = position;
    if (!args.id_to_position[0]) return 0;
    vantox::run_layer_image_operation(e);
    return 0;
}
