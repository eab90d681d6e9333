/*
 * Gives window 0 its screen canvas, the group "W0", and runs each window's composite and present
 * steps of the frame tick. init_screen_layer must run before those steps, because a window without
 * a screen layer is skipped. compose_window recomposites a changed screen layer and sets the
 * record's shown flag. present_window_tick uses the same flag, so a window that turns blank is
 * painted black only once.
 */
#include "windows/screen_layer.h"

#include <cstring>

#include "core/engine.h"
#include "display/present.h"
#include "graphics/compositor.h"
#include "graphics/layer.h"
#include "windows/window_records.h"

namespace vantox {

namespace {

// A layer body of the given size with a zeroed canvas, its whole rectangle dirty. Null after
// alloc_pixel_buffer reported.
LayerState* give_canvas(Engine& e, ObjectNode* node, int32_t width, int32_t height) {
    LayerState* body = new_layer_state(e, node);
    if (!body) return nullptr;
    // The body's current pixel pointer is passed in and replaced only when allocation succeeds.
    uint8_t* pixels = alloc_pixel_buffer(e, body->pixels, width, height, nullptr);
    if (!pixels) return nullptr;
    body->pixels = pixels;
    body->width = width;
    body->height = height;
    // The guard keeps a zero or negative side from reaching memset. Each pixel takes 4 bytes.
    if (width > 0 && height > 0) std::memset(pixels, 0, size_t(width) * size_t(height) * 4);
    body->needs_composite = 1;
    body->whole_dirty = 1;
    // The rectangle is inclusive: a 640x480 canvas dirties 0,0 to 639,479. The 64-bit values keep
    // width - 1 from wrapping.
    body->update_rect = InclusiveRect64{0, 0, int64_t(width) - 1, int64_t(height) - 1};
    invalidate_layer_up(node);
    return body;
}

}  // namespace

int compose_window(Engine& e, int window) {
    WindowRecord* r = window_record(e, window);
    LayerState* layer = r ? layer_body(r->screen_layer) : nullptr;
    // A hidden or layerless window is skipped without error, and the result is then only the
    // closing flag.
    if (!r || !r->visible || !layer || !layer->visible) return e.core.closing_flag;
    r->shown = 1;
    // Only a changed layer is composited, and a failure wins over the closing flag.
    if (layer->changed && composite_group(e, r->screen_layer, 0) != 0) return -1;
    return e.core.closing_flag;
}

void reset_dirty_rects(Engine& e) { reset_dirty_rects(e.script.layer_root.get()); }

int init_screen_layer(Engine& e) {
    WindowRecord* w0 = window_record(e, 0);
    ObjectNode* root = e.script.layer_root.get();
    if (!w0 || !root) return -1;
    // The root only carries window 0's size; its group "W0" is the canvas the window shows.
    LayerState* root_body = new_layer_state(e, root);
    if (!root_body) return -1;
    root_body->width = w0->base_width;
    root_body->height = w0->base_height;
    ObjectNode* screen = find_layer_node(e, root, "W0", kFindGroup);
    // The canvas has window 0's base size, the same size just given to the root.
    if (!screen || !give_canvas(e, screen, w0->base_width, w0->base_height)) return -1;
    w0->screen_layer = screen;
    return 0;
}

int present_window_tick(Engine& e, int window) {
    WindowRecord* record = window_record(e, window);
    // A window with no record counts as having nothing to present.
    if (!record) return e.core.closing_flag != 0;
    WindowRecord& r = *record;
    LayerState* layer = layer_body(r.screen_layer);
    bool blank = !r.visible || !layer || !layer->visible;
    if (blank) {
        // shown keeps the black frame from repeating on every tick: it is painted on the first
        // blank tick after a shown one.
        if (r.shown) {
            r.shown = 0;
            present_black(e, r.number, r.bitmap_header, r.base_width, r.base_height);
        }
    } else if (layer->changed) {
        // A visible layer is presented only when it changed; otherwise the window keeps what it
        // already shows.
        r.shown = 1;
        present_frame(e, r.number, r.bitmap_header, *layer);
    }
    return e.core.closing_flag != 0;
}

}  // namespace vantox
