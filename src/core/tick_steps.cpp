/*
 * Carries out the frame-tick, start-up and shutdown steps the core calls, working on the engine's
 * window records, layer tree, scheduler, input devices and sound. Window records are reached only
 * through window_record, which bounds the index to 0..3, so the window steps do nothing when a
 * record is missing. init_screen_layer needs window 0's record and the layer root to exist
 * already. compose_window relies on the screen layer that init_screen_layer sets. The last steps
 * only forward to their subsystem's own call under the name the core uses.
 */
#include "core/tick_steps.h"

#include <cstring>

#include "core/engine.h"
#include "graphics/compositor.h"
#include "graphics/layer.h"
#include "graphics/render_workers.h"
#include "platform/input_devices.h"
#include "script/scheduler.h"
#include "sound/sound.h"
#include "platform/platform.h"
#include "platform/window_system.h"

namespace vantox {

namespace {

// Null for an index outside 0..3 or a slot holding no record, so callers test the result rather
// than the index.
WindowRecord* window_record(Engine& e, int window) {
    if (window < 0 || window > 3) return nullptr;
    return e.windows.window_records[size_t(window)].get();
}

// A layer body of the given size with a zeroed canvas, its whole rectangle dirty. Null after
// alloc_pixel_buffer reported.
LayerState* give_canvas(Engine& e, ObjectNode* node, int32_t width, int32_t height) {
    LayerState* body = new_layer_state(e, node);
    if (!body) return nullptr;
    // The body's current buffer goes in with the new size. The body's fields change only after a
    // buffer comes back, so on failure they stay as they were.
    uint8_t* pixels = alloc_pixel_buffer(e, body->pixels, width, height, nullptr);
    if (!pixels) return nullptr;
    body->pixels = pixels;
    body->width = width;
    body->height = height;
    // The guard keeps a zero or negative side away from memset. The byte count is taken in size_t
    // at 4 bytes a pixel, so 640x480 clears 1,228,800 bytes.
    if (width > 0 && height > 0) std::memset(pixels, 0, size_t(width) * size_t(height) * 4);
    body->needs_composite = 1;
    body->whole_dirty = 1;
    // Bounds are inclusive: a 640x480 canvas is dirty from (0,0) to (639,479). A zero side gives a
    // right or bottom of -1, an empty rectangle.
    body->update_rect = InclusiveRect64{0, 0, int64_t(width) - 1, int64_t(height) - 1};
    invalidate_layer_up(node);
    return body;
}

}  // namespace

uint8_t run_scheduler_pass(Engine& e) {
    // A started engine always has its scripts (start-up stops without them); an engine ticked
    // before or without its start has no "SYSTEM" script to run.
    if (e.script.script_table.empty()) return 0;
    run_task_tree(e, e.script.task_tree_root.get());
    // Always 0, so ORing the result into closing_flag leaves the flag as it was.
    return 0;
}
bool movie_playing(Engine&) { return false; }

int compose_window(Engine& e, int window) {
    WindowRecord* r = window_record(e, window);
    LayerState* layer = r ? layer_body(r->screen_layer) : nullptr;
    // A missing or hidden window, or one without a visible screen layer, is not marked shown. The
    // result then only reports whether the engine is closing.
    if (!r || !r->visible || !layer || !layer->visible) return e.core.closing_flag;
    r->shown = 1;
    // Compositing runs only when the layer is flagged changed. A nonzero composite result becomes
    // -1 whatever closing_flag holds.
    if (layer->changed && composite_group(e, r->screen_layer, 0) != 0) return -1;
    return e.core.closing_flag;
}

void show_window_at_first_tick(Engine& e) {
    WindowRecord* w0 = window_record(e, 0);
    // visible must be exactly 1, not merely nonzero. Without a window system nothing is shown.
    if (w0 && w0->visible == 1 && e.platform.windows) e.platform.windows->set_visible(0, true);
}

void update_fullscreen_menu_window(Engine&) {}

void reset_dirty_rects(Engine& e) { reset_dirty_rects(e.script.layer_root.get()); }

void show_pending_popup(Engine&) {}

void mark_window0_quitting(Engine& e) {
    if (WindowRecord* w0 = window_record(e, 0)) w0->close_mode = 2;
}

void force_cursor_visible(Engine&) {}

void raise_window0(Engine& e) {
    WindowSystem* ws = e.platform.windows;
    // window_exists[0] must be exactly 1. destroy_windows sets it to -1, so a raise after shutdown
    // does nothing.
    if (!ws || e.windows.window_exists[0] != 1) return;
    if (ws->is_minimized(0)) ws->set_show_state(0, WindowShowState::normal);
    ws->raise_window(0);
}

int init_screen_layer(Engine& e) {
    WindowRecord* w0 = window_record(e, 0);
    ObjectNode* root = e.script.layer_root.get();
    // Without window 0's record or the layer root, -1 goes back with no report from this step.
    if (!w0 || !root) return -1;
    // The root only carries window 0's size; its group "W0" is the canvas the window shows.
    LayerState* root_body = new_layer_state(e, root);
    if (!root_body) return -1;
    // The root gets only a size, never a pixel buffer.
    root_body->width = w0->base_width;
    root_body->height = w0->base_height;
    // When the root has no group named "W0", start-up fails here with no report of its own.
    ObjectNode* screen = find_layer_node(e, root, "W0", kFindGroup);
    if (!screen || !give_canvas(e, screen, w0->base_width, w0->base_height)) return -1;
    // Set only after the canvas exists, so compose_window never finds a screen layer without
    // pixels.
    w0->screen_layer = screen;
    return 0;
}

int init_joysticks(Engine& e) {
    InputDevices* in = e.platform.input;
    int32_t count = in ? in->joystick_count() : 0;
    // No input device counts as zero joysticks. A negative count such as -3 becomes 0, and a count
    // above max_joysticks is held to max_joysticks.
    e.windows.input.joystick_count = count < 0 ? 0 : count > max_joysticks ? max_joysticks : count;
    return e.windows.input.joystick_count > 0 ? 1 : 0;
}

void destroy_windows(Engine& e) {
    WindowSystem* ws = e.platform.windows;
    // All four slots are handled whatever their state. The host window is destroyed only when the
    // window system reports that it exists, but every record's handle is cleared and every
    // window_exists entry is set to -1.
    for (int n = 0; n < 4; ++n) {
        if (ws && ws->window_exists(n)) ws->destroy_window(n);
        if (WindowRecord* r = window_record(e, n)) r->window_handle = 0;
        e.windows.window_exists[size_t(n)] = -1;
    }
}

// Uses the worker count that start-up stored in core.worker_count.
void start_render_workers(Engine& e) { start_render_workers(e, e.core.worker_count); }
void init_sound_output(Engine& e) { create_sound_device(e); }
void start_sound_thread(Engine& e) { start_sound_system(e); }
void join_sound_thread(Engine& e) { stop_sound_system(e); }
void release_subsystems(Engine& e) { release_sound_device(e); }

}  // namespace vantox
