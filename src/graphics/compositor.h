#pragma once
// The CPU compositor: a group layer's pixels are the composite of its children, redrawn only in
// the group's update rectangle, from the topmost child that covers it upward, row by row on the
// render workers.

#include <cstdint>

namespace vantox {

struct Engine;
struct LayerState;
struct ObjectNode;
struct ClipResult;
struct WorkerJob;

// nested: 1 for a group drawn inside another group, 0 for a window's screen layer.
// 0, or -1 after a mask error (the rest of the group is left undrawn).
int composite_group(Engine& e, ObjectNode* node, int nested);

// Replaces the layer's pixels by a rendering through the display's device (the display sets
// GraphicsState::render_layer_to_pixels_hook). Without a device the log says so and the layer
// stays as it was. Returns 0.
int render_layer_to_pixels(Engine& e, ObjectNode* node);

void accumulate_dirty_rect(LayerState& group);
// Edge bits: 4 left, 1 top, 8 right, 2 bottom overhang of the child against the update
// rectangle.
ClipResult clip_layer_rect(const LayerState& group, const LayerState& child, int bits);
void build_mask_weights(int32_t* weights, int32_t progress, int32_t softness, int32_t opacity);

// Row jobs, run on a worker for rows [job.first_row, job.end_row).
void blend_rows_opaque(Engine& e, const WorkerJob& job);
void blend_rows_masked(Engine& e, const WorkerJob& job);
void blend_rows_alpha(Engine& e, const WorkerJob& job);
void blend_rows_masked_alpha(Engine& e, const WorkerJob& job);

}  // namespace vantox
