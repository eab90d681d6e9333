/*
 * Forwards each step of the frame tick, start-up and shutdown to its subsystem, so the application
 * keeps one order of calls while the subsystems keep their own names. The Direct3D pair keeps the
 * display state consistent: direct3d_on is 1 only while a device made by init_direct3d is held,
 * and the release clears it whether or not one was held.
 */
#include "app/tick_steps.h"

#include "core/engine.h"
#include "display/direct3d.h"
#include "graphics/render_workers.h"
#include "script/scheduler.h"
#include "movies/flash.h"
#include "movies/movie.h"
#include "sound/sound.h"
#include "windows/cursor.h"
#include "windows/menus.h"
#include "windows/window_commands.h"

namespace vantox {

uint8_t run_scheduler_pass(Engine& e) {
    // A started engine always has its scripts (start-up stops without them); an engine ticked
    // before or without its start has no "SYSTEM" script to run.
    if (e.script.script_table.empty()) return 0;
    run_task_tree(e, e.script.task_tree_root.get());
    // Always 0: the frame tick ORs this into closing_flag, so the pass itself never sets the flag.
    return 0;
}
bool movie_playing(Engine& e) { return update_movie(e); }
void sleep_for_pacing(Engine& e, uint32_t ms, uint32_t first_wait_ms) { sleep_showing_movie(e, ms, first_wait_ms); }

void update_fullscreen_menu_window(Engine& e) { update_menu_host_window(e); }

void show_pending_popup(Engine& e) { show_popup_menu(e); }
void load_movie_decoder_after_first_frame(Engine& e) { preload_movie_decoder_after_first_frame(e); }

void start_render_workers(Engine& e) { start_render_workers(e, e.core.worker_count); }
void init_sound_output(Engine& e) { create_sound_device(e); }
int start_sound_thread(Engine& e) { return start_sound_system(e); }
void detach_input_method(Engine&) {}
void init_fullscreen_depth(Engine&) {}
void join_sound_thread(Engine& e) { stop_sound_system(e); }
void release_subsystems(Engine& e) {
    release_direct3d_output(e);
    release_movie(e);
    release_sound_device(e);
    destroy_menu_tables(e);
    if (e.windows.mode.fullscreen) set_fullscreen_mode(e, 0);
    show_cursor_at_shutdown(e);
    release_flash(e);
}

void init_direct3d_output(Engine& e) {
    DisplayState& d = e.display;
    if (!e.core.settings.direct3d_on) return;
    d.render_level = e.core.settings.render_level;
    d.direct3d_on = 1;
    // A failed device is released at once and the run falls back to CPU drawing at render level 1
    // with direct3d_on 0, so release_direct3d_output later skips it.
    if (init_direct3d(e) != 0) {
        release_direct3d(e);
        d.render_level = 1;
        d.direct3d_on = 0;
    }
}

void release_direct3d_output(Engine& e) {
    if (e.display.direct3d_on) release_direct3d(e);
    e.display.direct3d_on = 0;
}

}  // namespace vantox
