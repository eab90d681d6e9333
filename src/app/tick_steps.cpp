#include "app/tick_steps.h"

#include "core/engine.h"
#include "graphics/render_workers.h"
#include "script/scheduler.h"
#include "sound/flash.h"
#include "sound/movie.h"
#include "sound/sound.h"

namespace vantox {

uint8_t run_scheduler_pass(Engine& e) {
    // A started engine always has its scripts (start-up stops without them); an engine ticked
    // before or without its start has no "SYSTEM" script to run.
    if (e.script.script_table.empty()) return 0;
    run_task_tree(e, e.script.task_tree_root.get());
    return 0;
}
bool movie_playing(Engine& e) { return update_movie(e); }

void update_fullscreen_menu_window(Engine&) {}

void show_pending_popup(Engine&) {}

void start_render_workers(Engine& e) { start_render_workers(e, e.core.worker_count); }
void init_sound_output(Engine& e) { create_sound_device(e); }
void start_sound_thread(Engine& e) { start_sound_system(e); }
void join_sound_thread(Engine& e) { stop_sound_system(e); }
void release_subsystems(Engine& e) {
    release_movie(e);
    release_sound_device(e);
    release_flash(e);
}

}  // namespace vantox
