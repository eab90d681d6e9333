#include "core/tick_steps.h"

#include "core/engine.h"
#include "graphics/render_workers.h"
#include "script/scheduler.h"
#include "platform/app_host.h"
#include "platform/platform.h"

namespace vantox {

uint8_t run_task_tree(Engine& e) {
    run_task_tree(e, e.script.task_tree_root.get());
    return 0;
}
bool movie_playing(Engine&) { return false; }
int compose_window(Engine& e, int) { return e.core.closing_flag; }

// Until the window system lands, window 0 is the platform's plain main window.
void show_window_at_first_tick(Engine& e) {
    if (e.core.project.visible == 1 && e.platform.app && e.platform.app->main_window_exists())
        e.platform.app->show_main_window();
}

void update_fullscreen_menu_window(Engine&) {}
void reset_dirty_rects(Engine&) {}
void show_pending_popup(Engine&) {}
void mark_window0_quitting(Engine&) {}
void force_cursor_visible(Engine&) {}
void start_render_workers(Engine& e) { start_render_workers(e, e.core.worker_count); }
void start_sound_thread(Engine&) {}
void join_sound_thread(Engine&) {}
void release_subsystems(Engine&) {}

}  // namespace vantox
