#pragma once
// The steps of the frame tick, start-up and shutdown that belong to other subsystems. The core
// calls them here, in its own order; each forwards to its subsystem once that lands.

#include <cstdint>

namespace vantox {

struct Engine;

// Frame tick.
void update_input_state(Engine& e);
// Runs every task of the task tree once; the result is ORed into closing_flag.
uint8_t run_task_tree(Engine& e);
bool movie_playing(Engine& e);
// Recomposites one window when its root layer changed; non-zero stops the tick.
int compose_window(Engine& e, int window);
// Shows window 0 at the first tick when the project asks for it.
void show_window_at_first_tick(Engine& e);
void update_fullscreen_menu_window(Engine& e);
int present_window_tick(Engine& e, int window);
void reset_dirty_rects(Engine& e);
void show_pending_popup(Engine& e);

// Main loop.
void poll_input_devices(Engine& e);
// Window 0's close mode becomes "quit" before its close request is posted.
void mark_window0_quitting(Engine& e);
void force_cursor_visible(Engine& e);

// Start-up, in this order after the script system started.
void start_render_workers(Engine& e);
void start_sound_thread(Engine& e);

// Shutdown, after closing_flag is set.
void join_sound_thread(Engine& e);
// Direct3D, movies, DirectSound, menus, full screen, the cursor, glyph slots, save staging
// and the Flash host, in that order.
void release_subsystems(Engine& e);

}  // namespace vantox
