#pragma once
// The steps of the frame tick, start-up and shutdown whose subsystems are not built yet, or
// that only forward to one. The application calls them in its own order; each forwards to its
// subsystem once that lands.

#include <cstdint>

namespace vantox {

struct Engine;

// Frame tick.
// One scheduler pass: every task of the task tree once (run_task_tree from its root); the
// result is ORed into closing_flag.
uint8_t run_scheduler_pass(Engine& e);
bool movie_playing(Engine& e);
// The frame limiter's sleep of ms (0: none); a movie shows its pictures meanwhile as they come
// due, and one due already at once. A movie yet to show its first picture is waited for up to
// first_wait_ms.
void sleep_for_pacing(Engine& e, uint32_t ms, uint32_t first_wait_ms = 0);
void update_fullscreen_menu_window(Engine& e);
void show_pending_popup(Engine& e);
// After a drawn frame is presented, once a loaded script has a movie command: the movie
// decoder starts loading in the background, so that it costs the start nothing (only the first
// call starts it; later ones return at once). A game that plays no movie never loads it: its
// hundred libraries would take 25 MB and a tenth of a second of a processor.
void load_movie_decoder_after_first_frame(Engine& e);

// Start-up, in this order.
// Screen-saver mode, once window 0 exists: no input method on it (window commands).
void detach_input_method(Engine& e);
// The full-screen colour depth starts as the desktop's (display modes).
void init_fullscreen_depth(Engine& e);
// The sound device, when the project has sound; sound stays off without one.
void init_sound_output(Engine& e);

// Start-up, once window 0 is shown: when the player's settings ask for the GPU path, makes the
// device (init_direct3d); when it cannot be made, drawing stays on the CPU (render level 1)
// for the whole run.
void init_direct3d_output(Engine& e);
// Shutdown, after the frame thread ended: the device goes (release_direct3d).
void release_direct3d_output(Engine& e);

// After the script system started.
void start_render_workers(Engine& e);
// The sound thread and the almost silent sound that keeps the output streaming: 0, or -1
// when that sound cannot be made.
int start_sound_thread(Engine& e);

// Shutdown, after closing_flag is set.
void join_sound_thread(Engine& e);
// Direct3D, movies, DirectSound, menus, full screen, the cursor, glyph slots, save staging
// and the Flash host, in that order.
void release_subsystems(Engine& e);

}  // namespace vantox
