#include "app/hooks.h"

#include "core/engine.h"
#include "graphics/layer.h"
#include "movies/movie.h"
#include "script/location.h"
#include "text/message.h"
#include "windows/window_commands.h"
#include "windows/window_records.h"

namespace vantox {

namespace {

void with_box_cursor(Engine& e, const std::function<void()>& show) {
    BoxCursor cursor(e);
    show();
}

}  // namespace

void install_engine_hooks(Engine& e) {
    ReportHooks& hooks = e.core.errors.hooks;
    hooks.script_location = script_error_location;
    hooks.with_box_cursor = with_box_cursor;
    // A freed text layer is let go before the windows' screen layers.
    subscribe_layer_freed(e, forget_text_layer);
    subscribe_layer_freed(e, forget_window_layer);
    // The movie's end reaches it through the window messages, and its decode thread and sound end
    // with window 0; the window pump ends a pause or a popup when the frame thread is asked to
    // stop.
    e.windows.hooks.movie_notify = on_movie_notify;
    e.windows.hooks.window0_closing = release_movie;
    e.windows.hooks.frame_thread_running = [](const Engine& en) { return en.app.frame_thread.running(); };
    e.windows.hooks.frame_thread_stopping = [](const Engine& en) { return en.app.frame_thread.stop_requested(); };
}

}  // namespace vantox
