#pragma once
// The mouse cursor over window 0: hidden, always shown, or hidden a while after keyboard use
// and shown again on mouse activity; a system shape or a shape made from a layer. Visibility
// changes are requests carried out once per tick, so the system's display counter moves by
// exactly one step per change.

#include <cstdint>

#include "script/command_handler.h"

namespace vantox {

struct Engine;
struct ObjectNode;

// Before dialogs and boxes: a hidden cursor is shown and the auto-hide timer stops.
void force_cursor_visible(Engine& e);
// Carries out the pending show request (one step of the display counter) and clears it.
void apply_cursor_visibility(Engine& e);
// Command 55.
VANTOX_COMMAND_HANDLER("cursor", cmd_mouse_cursor);
// Window `window`'s cursor becomes the layer's image with the hot spot: true when made. A
// layer without an image or of a size no cursor can have, and a cursor the system refuses, are
// reported with a box; the cursor then stays as it was.
constexpr int32_t max_cursor_side = 256;
bool create_cursor_from_layer(Engine& e, int32_t window, const ObjectNode* node, int32_t hot_x, int32_t hot_y);
// Step 4 of the input tick: auto-hide, then the pending request.
void update_cursor_visibility(Engine& e);
// Shutdown: the cursor is shown once (one step of the display counter).
void show_cursor_at_shutdown(Engine& e);

}  // namespace vantox
