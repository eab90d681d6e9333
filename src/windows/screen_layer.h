#pragma once
// Window screen layers: the canvas each window shows, and its recomposite per frame.

namespace vantox {

struct Engine;

// Gives the layer root window 0's size and makes its group "W0", a zeroed canvas of that size,
// window 0's screen layer. -1 after a report when no canvas could be had.
int init_screen_layer(Engine& e);
// Recomposites a visible window's screen layer when it changed and marks the window shown;
// -1 when compositing failed, else closing_flag.
int compose_window(Engine& e, int window);
// One window's present step of the frame tick: paints black once when the window has nothing
// to show, else presents its screen layer when the compositor changed it. Returns the closing
// flag.
int present_window_tick(Engine& e, int window);
// Every layer of the layer tree, from its root.
void reset_dirty_rects(Engine& e);

}  // namespace vantox
