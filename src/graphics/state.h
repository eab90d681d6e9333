#pragma once
// The layer graphics state: the kernel table, the layer bodies and nodes this subsystem owns,
// the compositor's scratch records and the render workers.

#include <memory>
#include <unordered_map>
#include <vector>

#include "graphics/image_state.h"
#include "graphics/layer.h"
#include "graphics/pixel_kernels.h"
#include "graphics/render_workers.h"

namespace vantox {

struct Engine;

// What a clipped child contributes: offsets into its pixels, the place in the group, the size.
struct ClipResult {
    int64_t src_x = 0, src_y = 0, dst_x = 0, dst_y = 0, width = 0, height = 0;
};

struct GraphicsState {
    GraphicsState();
    GraphicsState(const GraphicsState&) = delete;
    GraphicsState& operator=(const GraphicsState&) = delete;
    ~GraphicsState();

    // Filled by init_pixel_kernels at start-up; level 1 portable forms until then.
    PixelKernelTable pixel_kernel_table;
    // Every live body, and the layer nodes made by create_layer_node, keyed by address.
    std::unordered_map<const LayerState*, std::unique_ptr<LayerState>> layer_bodies;
    std::unordered_map<const ObjectNode*, std::unique_ptr<ObjectNode>> layer_nodes;
    // Set by the display: frees a body's tile textures before the body goes.
    void (*release_layer_textures)(Engine& e, LayerState& body) = nullptr;
    // Set by the display before it makes a device: fills target's tiles from source's pixels
    // (keep 0 new tiles, 1 refill); 0, or -1 without a device or tiles. Unset, there is no device.
    int32_t (*upload_layer_textures)(Engine& e, LayerState& target, const LayerState& source, int keep,
                                     const InclusiveRect64* dirty) = nullptr;
    // Set by the display when it has a device: draws the layer and reads it back as its pixels.
    int (*render_layer_to_pixels_hook)(Engine& e, ObjectNode* node) = nullptr;
    // Told of each freed layer node (subscribe_layer_freed).
    std::vector<LayerFreedListener> layer_freed_listeners;

    ClipResult clip;
    int32_t mask_weight_table[256] = {};
    std::unique_ptr<RenderWorkers> render_workers;
    // Whether the threaded bilinear scaler may run (processor SSE and the SSE switch), for the
    // presented frame and for resizes alike; start-up copies it in.
    uint8_t threaded_scaler = 1;
    ImageState images;
};

}  // namespace vantox
