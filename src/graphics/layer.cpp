/*
 * Manages layer bodies (LayerState) and the tree nodes that point at them. GraphicsState's maps
 * own both, keyed by raw pointer. A node holds a non-owning body pointer counted in ref_count, and
 * a body is erased, after its textures are released, when its last node lets go.
 * invalidate_layer_up and propagate_dirty mark bodies up the parent chain and grow their inclusive
 * update rectangles; reset_dirty_rects clears the marks across a tree. Pixel buffers come from
 * malloc with a zeroed spare row and pixel and are freed by the body's destructor.
 */
#include "graphics/layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "graphics/image_decode.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace vantox {

// Pixels come from malloc or realloc in alloc_pixel_buffer_quietly, so they are released with
// free.
LayerState::~LayerState() { std::free(pixels); }

GraphicsState::GraphicsState() : pixel_kernel_table(scalar_pixel_kernels(KernelLevel::level1)) {}

GraphicsState::~GraphicsState() {
    render_workers.reset();  // threads end before the bodies they may touch
    // Nodes of other trees may still point at our nodes; nothing walks them from here on.
    layer_nodes.clear();
    layer_bodies.clear();
}

// The map owns the body from the start. Without a node its ref_count stays 0 and nothing releases
// it through release_layer_state. Always returns 0.
int create_layer_state(Engine& e, ObjectNode* node) {
    auto body = std::make_unique<LayerState>();
    LayerState* raw = body.get();
    e.graphics.layer_bodies.emplace(raw, std::move(body));
    if (node) attach_layer_state(node, raw);
    return 0;
}

// A null node gives null without creating any body.
LayerState* new_layer_state(Engine& e, ObjectNode* node) {
    if (!node) return nullptr;
    if (create_layer_state(e, node) != 0) return nullptr;
    return layer_body(node);
}

// Each attach adds one reference; a null node or body does nothing, and the result is always 0.
int attach_layer_state(ObjectNode* node, LayerState* body) {
    if (node && body) {
        node->body = body;
        body->ref_count += 1;
    }
    return 0;
}

LayerState* share_layer_state(ObjectNode* node, LayerState* body) {
    if (!node) return nullptr;
    attach_layer_state(node, body);
    return body;
}

// Two nodes sharing a body bring its count to 2. The first release drops it to 1 and returns. The
// second release frees the textures through the hook, if one is set, then erases the body, which
// frees its pixels.
void release_layer_state(Engine& e, ObjectNode* node) {
    LayerState* body = layer_body(node);
    if (!body) return;
    node->body = nullptr;
    if (body->ref_count > 0) body->ref_count -= 1;
    if (body->ref_count > 0) return;
    if (e.graphics.release_layer_textures) e.graphics.release_layer_textures(e, *body);
    e.graphics.layer_bodies.erase(body);
}

ObjectNode* create_layer_node(Engine& e, ObjectNode* root, std::string_view path, uint8_t is_group,
                              int64_t order_key) {
    ObjectNode* parent = resolve_parent_node(e, path, root);
    if (!parent) return nullptr;
    // The node's name is the text after the last '/', found with sjis_find_last; for example,
    // "a/b/c" gives "c", and a path with no slash is used whole.
    size_t slash = sjis_find_last(path, '/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::unique_ptr<ObjectNode> node = make_object_node(name, is_group ? kGroupNode : kLeafNode);
    ObjectNode* raw = node.get();
    e.graphics.layer_nodes.emplace(raw, std::move(node));
    insert_child_ordered(parent, raw, order_key);
    return raw;
}

ObjectNode* find_layer_node(Engine& e, ObjectNode* start, std::string_view path, int kind) {
    if (!start) return nullptr;
    return find_object_node(e, start, path, kind);
}

// Unlinks the subtree first. For each node it then queues the children before clearing the links,
// calls the listeners while the body is still attached, releases the body and finally destroys the
// node.
void free_layer_node(Engine& e, ObjectNode* node) {
    if (!node) return;
    unlink_tree_node(node);
    // Depth first without recursion: a deep tree from a script cannot exhaust the stack.
    std::vector<ObjectNode*> pending{node};
    while (!pending.empty()) {
        ObjectNode* n = pending.back();
        pending.pop_back();
        for (ObjectNode* c = n->first_child; c; c = c->next) pending.push_back(c);
        n->first_child = n->last_child = nullptr;
        n->child_count = 0;
        for (LayerFreedListener listener : e.graphics.layer_freed_listeners) listener(e, n);
        release_layer_state(e, n);
        e.graphics.layer_nodes.erase(n);
    }
}

// A listener subscribed twice is kept once, so it runs once per freed node.
void subscribe_layer_freed(Engine& e, LayerFreedListener listener) {
    std::vector<LayerFreedListener>& listeners = e.graphics.layer_freed_listeners;
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
}

void grow_dirty_rect(InclusiveRect64& r, const InclusiveRect64& add) {
    r.left = std::min(r.left, add.left);
    r.top = std::min(r.top, add.top);
    r.right = std::max(r.right, add.right);
    r.bottom = std::max(r.bottom, add.bottom);
}

// Dirty over the whole layer; for example, a 640×480 layer gets {0, 0, 639, 479}.
void mark_layer_wholly_dirty(LayerState& l) {
    l.changed = 1;
    l.needs_composite = 1;
    l.whole_dirty = 1;
    l.update_rect = {0, 0, int64_t(l.width) - 1, int64_t(l.height) - 1};
}

// Adds each child's rectangle, in its parent's coordinates, to the parent's update rectangle. A
// rectangle wholly outside the parent is skipped, but the walk still continues upward. The walk
// stops at the first node with no body. The parent's first change, or one after compositing,
// replaces the rectangle; later changes grow it.
void propagate_dirty(ObjectNode* node) {
    for (ObjectNode* c = node; c && c->parent; c = c->parent) {
        const LayerState* cb = layer_body(c);
        LayerState* pb = layer_body(c->parent);
        if (!cb || !pb) return;
        int64_t x = layer_x(*cb), y = layer_y(*cb);
        InclusiveRect64 r{x, y, x + cb->width - 1, y + cb->height - 1};
        if (r.left >= pb->width || r.top >= pb->height || r.right < 0 || r.bottom < 0) continue;
        pb->changed = 1;
        if (pb->change_count == 0 || pb->needs_composite == 0) {
            pb->update_rect = r;
            pb->needs_composite = 1;
            pb->change_count += 1;
        } else {
            grow_dirty_rect(pb->update_rect, r);
        }
    }
}

int invalidate_layer_up(ObjectNode* node) {
    // For example, x=10 and width 20 give a first rectangle whose right edge is 29, starting from
    // 0; later changes are united with {x, y, …}.
    for (ObjectNode* n = node; n; n = n->parent) {
        LayerState* s = layer_body(n);
        if (!s) break;
        int64_t x = layer_x(*s), y = layer_y(*s);
        s->changed = 1;
        // The right and bottom edges include the position, as games were drawn against.
        if (s->change_count == 0)
            s->update_rect = InclusiveRect64{0, 0, x + s->width - 1, y + s->height - 1};
        else
            grow_dirty_rect(s->update_rect, InclusiveRect64{x, y, x + s->width - 1, y + s->height - 1});
        s->needs_composite = 1;
        s->change_count += 1;
    }
    return 0;
}

// Follows sibling links and queues each group's first child, so a whole tree is cleared without
// recursion. A zero change_count makes the next invalidation start a fresh rectangle.
void reset_dirty_rects(ObjectNode* first) {
    std::vector<ObjectNode*> pending;
    if (first) pending.push_back(first);
    while (!pending.empty()) {
        ObjectNode* start = pending.back();
        pending.pop_back();
        for (ObjectNode* n = start; n; n = n->next) {
            if (LayerState* s = layer_body(n)) {
                s->change_count = 0;
                s->changed = 0;
                s->needs_composite = 0;
                s->present_dirty = kEmptyDirtyRect;
            }
            if (n->kind == kGroupNode && n->first_child) pending.push_back(n->first_child);
        }
    }
}

int64_t pixel_buffer_bytes(int64_t width, int64_t height) {
    // Checked by division first, so no product can overflow.
    if (width < 0 || height < 0 || width > kMaxPixelBufferBytes || height >= kMaxPixelBufferBytes) return -1;
    if (width > 0 && height + 1 > (kMaxPixelBufferBytes - 4) / (4 * width)) return -1;
    // One spare row and one spare pixel: a 100×50 buffer is 4·100·51 + 4 = 20404 bytes.
    return 4 * width * (height + 1) + 4;
}

uint8_t* alloc_pixel_buffer_quietly(uint8_t* old, int64_t width, int64_t height) {
    int64_t size = pixel_buffer_bytes(width, height);
    uint8_t* block = nullptr;
    // When realloc is given an old block, it keeps that block's pixels; if it fails, the old block
    // is still allocated and still belongs to the caller.
    if (size > 0) block = static_cast<uint8_t*>(old ? std::realloc(old, size_t(size)) : std::malloc(size_t(size)));
    if (!block) return nullptr;
    prefault_memory(block, size_t(size));
    // The spare row and pixel are read by the bilinear scalers with weight 0: keep them
    // defined.
    int64_t image = 4 * width * height;
    std::memset(block + image, 0, size_t(size - image));
    return block;
}

// On failure this logs the buffer's name and size, then reports kErrOutOfMemory.
uint8_t* alloc_pixel_buffer(Engine& e, uint8_t* old, int64_t width, int64_t height, const char* name) {
    uint8_t* block = alloc_pixel_buffer_quietly(old, width, height);
    if (!block) {
        write_log(e, "", "メモリ確保エラーです。[%s](%d, %d)", {name ? name : "", width, height});
        // Out of memory, whether or not a file is being read: the text of a failed file read
        // would name a file where none is involved.
        report_error(e, kErrOutOfMemory, 1);
    }
    return block;
}

// Gives every pixel with alpha 0 the value kTransparentFill; the pixel count is computed in 64
// bits.
void fill_transparent_pixels(LayerState& body) {
    if (body.height < 1 || body.width < 1 || !body.pixels) return;
    int64_t count = int64_t(body.width) * body.height;
    for (int64_t i = 0; i < count; ++i) {
        uint8_t* p = body.pixels + 4 * i;
        if (p[3] == 0) std::memcpy(p, &kTransparentFill, 4);
    }
}

// Stamps the frame clock with the current time; without an installed clock it changes nothing.
void reset_frame_timer(Engine& e) {
    if (e.platform.clock) e.core.frame_clock.last_frame_time = e.platform.clock->now_ms();
}

}  // namespace vantox
