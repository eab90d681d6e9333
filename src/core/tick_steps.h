#pragma once
// The steps of the frame tick, start-up and shutdown that belong to other subsystems. The core
// calls them here, in its own order; each forwards to its subsystem once that lands.

#include <cstdint>

namespace vantox {

struct Engine;

// Frame tick.
void update_input_state(Engine& e);
// One scheduler pass: every task of the task tree once (run_task_tree from its root); the
// result is ORed into closing_flag.
uint8_t run_scheduler_pass(Engine& e);
bool movie_playing(Engine& e);
// Recomposites a visible window's screen layer when it changed and marks the window shown;
// -1 when compositing failed, else closing_flag.
int compose_window(Engine& e, int window);
// Shows window 0 at the first tick when its visible flag (from the project) is 1.
void show_window_at_first_tick(Engine& e);
void update_fullscreen_menu_window(Engine& e);
int present_window_tick(Engine& e, int window);
// Every layer of the layer tree, from its root.
void reset_dirty_rects(Engine& e);
void show_pending_popup(Engine& e);

// Main loop.
void poll_input_devices(Engine& e);
// Window 0's close mode becomes "quit" before its close request is posted.
void mark_window0_quitting(Engine& e);
void force_cursor_visible(Engine& e);
// Another start of the same installation asked for us: window 0 comes to the front, restored
// when minimised.
void raise_window0(Engine& e);

// Start-up, once window 0 exists.
// Gives the layer root window 0's size and makes its group "W0", a zeroed canvas of that size,
// window 0's screen layer. -1 after a report when no canvas could be had.
int init_screen_layer(Engine& e);
// The sound device, when the project has sound; sound stays off without one.
void init_sound_output(Engine& e);
// Takes the joystick count from the input devices (at most max_joysticks); 1 when there is one.
int init_joysticks(Engine& e);

// Start-up, in this order after the script system started.
void start_render_workers(Engine& e);
void start_sound_thread(Engine& e);

// Shutdown, after closing_flag is set.
void join_sound_thread(Engine& e);
// Direct3D, movies, DirectSound, menus, full screen, the cursor, glyph slots, save staging
// and the Flash host, in that order.
void release_subsystems(Engine& e);
// Destroys every window that still exists.
void destroy_windows(Engine& e);

}  // namespace vantox
