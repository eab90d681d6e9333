/*
 * Fills the script machine's hook table with text, window and sound functions, so scripts reach
 * those subsystems only through these slots. A read of "sound_on" is answered from sound state;
 * every other read, and every write, goes to the window subsystem with the script's key code map.
 */
#include "app/script_hooks.h"

#include "core/engine.h"
#include "script/system_variables.h"
#include "text/message.h"
#include "windows/input.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"

namespace vantox {

namespace {

// The cursor object lives exactly as long as show() runs, so its set-up and tear-down bracket the
// shown content.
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

void install_script_hooks(Engine& e) {
    ScriptHooks& h = e.script.hooks;
    h.update_text_wait = update_message_wait;
    h.pump_during_pause = pump_during_pause;
    h.with_box_cursor = with_box_cursor;
    h.read_window_sysvar = read_subsystem_variable;
    h.write_window_sysvar = write_window_variable;
    h.dropped_file_name = dropped_file_name;
    h.message_buffer_text = message_buffer_text;
    h.set_message_buffer_text = set_message_buffer_text;
    h.window0_size = window0_size;
    h.block_screensaver = block_screensaver;
    h.key_counter = key_counter_of;
}

}  // namespace vantox
