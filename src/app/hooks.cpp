#include "app/hooks.h"

#include "core/engine.h"
#include "graphics/layer.h"
#include "movies/movie.h"
#include "script/location.h"
#include "script/system_variables.h"
#include "text/message.h"
#include "windows/input.h"
#include "windows/window_commands.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"

namespace vantox {

namespace {

void with_box_cursor(Engine& e, const std::function<void()>& show) {
    BoxCursor cursor(e);
    show();
}

bool read_subsystem_variable(Engine& e, int32_t number, int64_t element, int64_t& value) {
    if (number == sysvar("sound_on")) {
        value = e.sound.sound_enabled;
        return true;
    }
    return read_window_sysvar(e, number, element, e.script.key_code_map, value);
}

bool write_window_variable(Engine& e, int32_t number, int64_t element, int64_t value) {
    return write_window_sysvar(e, number, element, value, e.script.key_code_map);
}

}  // namespace

void install_engine_hooks(Engine& e) {
    ReportHooks& report = e.core.errors.hooks;
    report.script_location = script_error_location;
    report.with_box_cursor = with_box_cursor;
    // A freed text layer is let go before the windows' screen layers.
    subscribe_layer_freed(e, forget_text_layer);
    subscribe_layer_freed(e, forget_window_layer);
    // The movie's end reaches it through the window messages, and its decode thread and sound end
    // with window 0; the window pump ends a pause or a popup when the frame thread is asked to
    // stop.
    WindowsHooks& windows = e.windows.hooks;
    windows.movie_notify = on_movie_notify;
    windows.window0_closing = release_movie;
    windows.frame_thread_running = [](const Engine& en) { return en.app.frame_thread.running(); };
    windows.frame_thread_stopping = [](const Engine& en) { return en.app.frame_thread.stop_requested(); };
    // The GPU device sizes its back buffer by window 0's screen.
    e.display.hooks.find_window0_screen = find_window0_screen;
    // The layer query reads the mouse over a window.
    e.graphics.images.window_pointer = window_pointer;
    // The scripts, and the presentation for window 0's size.
    ScriptHooks& script = e.script.hooks;
    script.update_text_wait = update_message_wait;
    script.pump_during_pause = pump_during_pause;
    script.read_window_sysvar = read_subsystem_variable;
    script.write_window_sysvar = write_window_variable;
    script.dropped_file_name = dropped_file_name;
    script.message_buffer_text = message_buffer_text;
    script.set_message_buffer_text = set_message_buffer_text;
    script.window0_size = window0_size;
    script.block_screensaver = block_screensaver;
    script.key_counter = key_counter_of;
}

}  // namespace vantox
