#pragma once
// Layer bodies, the pixel-buffer rules and the dirty-rectangle rules of the layer tree. A layer
// is a node of the layer tree (tree/object_tree.h) whose body is a LayerState; bodies are
// reference-counted so several nodes can show one.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/rect.h"
#include "tree/object_tree.h"

namespace vantox {

struct Engine;

// Rectangles of the dirty rules are inclusive on every side (InclusiveRect64); the empty one
// is kEmptyDirtyRect.
inline constexpr InclusiveRect64 kEmptyDirtyRect{999999999, 999999999, -999999999, -999999999};

// Fully transparent pixels of a loaded image carry mid-grey.
inline constexpr uint32_t kTransparentFill = 0x00808080;

// The largest pixel buffer handed out, in bytes; bigger requests are refused with a report.
inline constexpr int64_t kMaxPixelBufferBytes = INT64_C(0x7FFFFFFF);

struct LayerState {
    LayerState() = default;
    LayerState(const LayerState&) = delete;
    LayerState& operator=(const LayerState&) = delete;
    ~LayerState();

    uint8_t is_screen_layer = 0;
    uint8_t is_message_layer = 0;
    uint32_t change_count = 0;
    InclusiveRect64 present_dirty{};
    InclusiveRect64 update_rect{};
    uint8_t needs_composite = 0;
    uint8_t whole_dirty = 0;
    std::string mask_path;  // Shift-JIS, at most 260 bytes
    int64_t ref_count = 0;
    int64_t x = 0, y = 0;  // the low 32 bits are the position (layer_x, layer_y)
    int32_t width = 1, height = 1;
    int16_t opacity = 256;
    int16_t mask_progress = 256;
    int16_t mask_softness = 0;
    uint8_t has_alpha = 0;
    uint8_t blend_mode = 0;
    uint8_t visible = 1;
    // B, G, R, A rows of width * 4 bytes; from alloc_pixel_buffer (malloc family), owned here.
    uint8_t* pixels = nullptr;
    uint8_t changed = 0;
    uint8_t keep_buffer = 0;
    std::shared_ptr<void> gif_frames;  // the GIF decoder's frame table, freed with the body
    uint8_t skip_composite = 0;
    uint8_t texture_state = 0, tile_columns = 0, tile_rows = 0;
    uint32_t max_tile_width = 0, max_tile_height = 0;
    std::array<uint32_t, 32> tile_widths{}, tile_heights{};
    int64_t draw_param_1 = 0, draw_param_2 = 0, draw_param_3 = 0, draw_param_4 = 0;
    int64_t sprite_param_1 = 0, sprite_param_2 = 0;
    float float_attr_1 = 0, float_attr_2 = 0, float_attr_3 = 0;
    int32_t level_attr = 128;
    int32_t colour_attr = 0x808080;
    uint8_t byte_attr = 0;
    std::string aux_path;
    int16_t draw_level = 0;
    std::array<void*, 256> textures{};  // display's tile textures, released through its hook
};

inline int64_t layer_x(const LayerState& s) { return int32_t(uint32_t(uint64_t(s.x))); }
inline int64_t layer_y(const LayerState& s) { return int32_t(uint32_t(uint64_t(s.y))); }
inline LayerState* layer_body(const ObjectNode* node) {
    return node ? static_cast<LayerState*>(node->body) : nullptr;
}

// Bodies. create_layer_state: 0, or -1 after a report. The others as their names say.
int create_layer_state(Engine& e, ObjectNode* node);
LayerState* new_layer_state(Engine& e, ObjectNode* node);
int attach_layer_state(ObjectNode* node, LayerState* body);
LayerState* share_layer_state(ObjectNode* node, LayerState* body);
// One node stops showing its body; the body is freed with its last node. The node's payload
// is cleared.
void release_layer_state(Engine& e, ObjectNode* node);

// Nodes. path is already resolved to the root ("W0/bg"); every earlier segment must be a group.
ObjectNode* create_layer_node(Engine& e, ObjectNode* root, std::string_view path, uint8_t is_group,
                              int64_t order_key);
// kind: kFindLeaf, kFindGroup or kFindEither.
ObjectNode* find_layer_node(Engine& e, ObjectNode* start, std::string_view path, int kind);
// Unlinks a node made by create_layer_node, frees it and its descendants and releases their
// bodies. Nodes the graphics state does not own are only unlinked and released.
void free_layer_node(Engine& e, ObjectNode* node);
// Whoever keeps a layer node (the text layer, a window's screen layer) subscribes once to be
// told of each node free_layer_node frees, before its body is released; listeners are told in
// the order they subscribed, and a second subscription of the same one is ignored.
using LayerFreedListener = void (*)(Engine& e, const ObjectNode* node);
void subscribe_layer_freed(Engine& e, LayerFreedListener listener);

// Dirty rules.
// Changed, to be recomposited whole and presented whole.
void mark_layer_wholly_dirty(LayerState& layer);
void propagate_dirty(ObjectNode* node);
int invalidate_layer_up(ObjectNode* node);
void reset_dirty_rects(ObjectNode* first);
void grow_dirty_rect(InclusiveRect64& r, const InclusiveRect64& add);

// Pixel buffers: 4 * width * (height + 1) + 4 bytes, the spare row and pixel zeroed. old is
// reallocated (keeping its bytes) or, on failure, left as it was. Null after a report.
uint8_t* alloc_pixel_buffer(Engine& e, uint8_t* old, int64_t width, int64_t height, const char* name);
// The same without the reports, for a caller that reports the failure its own way.
uint8_t* alloc_pixel_buffer_quietly(uint8_t* old, int64_t width, int64_t height);
int64_t pixel_buffer_bytes(int64_t width, int64_t height);  // -1 when refused
void fill_transparent_pixels(LayerState& body);
// The frame pacing counts from now: time spent loading is not lateness.
void reset_frame_timer(Engine& e);

}  // namespace vantox

