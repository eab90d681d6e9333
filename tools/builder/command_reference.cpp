#include "builder/command_reference.h"

#include "script/command_list.h"

namespace vantox::builder {

namespace {

std::vector<CommandReference> make_commands() {
    std::vector<CommandReference> c;
    for (const CommandRow& row : kCommandRows) c.push_back({row.code, row.name, row.meaning, {}});
    for (const ArgumentRow& a : kArgumentRows)
        c[size_t(a.code)].arguments.push_back({a.id, a.last_id, a.name, a.kind, a.default_value, a.meaning});
    return c;
}

constexpr SystemVariableReference kSystemVariables[] = {
    {0, 0, "time", "int[16]", "read", "[0..7] now: year, month, day, weekday (0 Sunday), hour, minute, second, ms; [8..15] the same at start."},
    {1, 1, "timer", "int[5]", "read", "[0] milliseconds of the clock; [1..4] milliseconds of script timers 1 to 4 (see timer)."},
    {2, 2, "os", "int", "read", "Code of the operating system."},
    {3, 3, "graphics_version", "int", "read", "Version of the graphics interface."},
    {4, 4, "sound_on", "int", "read", "1 when the project has sound on."},
    {5, 5, "memory_total", "int", "read", "Physical memory in bytes."},
    {6, 6, "memory_load", "int", "read", "Memory in use, in percent."},
    {7, 7, "memory_free", "int", "read", "Available physical memory in bytes."},
    {9, 9, "folder_read_only", "int", "read", "1 when the game folder cannot be written."},
    {10, 10, "pi", "double", "read", "3.141592653589793."},
    {11, 11, "debug", "int", "read", "The project's debug switch."},
    {12, 12, "arguments", "text[9]", "read", "[0] the program, [1..8] the command-line arguments."},
    {13, 13, "argument_count", "int", "read", "Number of command-line arguments."},
    {14, 14, "dropped_files", "text[256]", "read", "Names of the files dropped on the window."},
    {15, 15, "dropped_count", "int", "read/write", "Number of dropped files; write 0 when handled."},
    {32, 32, "loop_pass", "int", "read", "Pass number of the innermost open loop, from 1."},
    {33, 33, "constant_999", "int", "read", "999."},
    {34, 34, "call_int", "int[11]", "read", "Integer parameters [1..10] of the current gosub."},
    {35, 35, "call_double", "double[11]", "read", "Decimal parameters [1..10] of the current gosub."},
    {36, 36, "call_text", "text[11]", "read", "Text parameters [1..10] of the current gosub."},
    {38, 38, "return_int", "int[11]", "read", "Integer values [1..10] the last routine returned."},
    {39, 39, "return_double", "double[11]", "read", "Decimal values [1..10] the last routine returned."},
    {40, 40, "return_text", "text[11]", "read", "Text values [1..10] the last routine returned."},
    {42, 42, "start_int", "int[11]", "read", "Integer start parameters [1..10] of the running task."},
    {43, 43, "start_double", "double[11]", "read", "Decimal start parameters [1..10] of the running task."},
    {44, 44, "start_text", "text[11]", "read", "Text start parameters [1..10] of the running task."},
    {55, 55, "exe_folder", "text", "read", "The game's folder."},
    {56, 56, "working_folder", "text", "read", "The working folder."},
    {57, 57, "save_folder", "text", "read", "\"save\\\", the folder of save files."},
    {58, 58, "appdata_folder", "text", "read", "The user's application-data folder."},
    {59, 59, "documents_folder", "text", "read", "The user's documents folder."},
    {60, 60, "engine_version", "int", "read", "450."},
    {62, 62, "desktop_bits", "int", "read", "Colour depth of the desktop."},
    {63, 63, "desktop_width", "int", "read", "Width of the desktop."},
    {64, 64, "desktop_height", "int", "read", "Height of the desktop."},
    {65, 65, "maximize_request", "int", "read/write", "Window number + 1 whose maximise button was pressed (see window maximize_mode)."},
    {66, 66, "minimize_request", "int", "read/write", "Window number + 1 whose minimise button was pressed."},
    {67, 67, "close_request", "int", "read/write", "Window number + 1 the player asked to close (see window close_mode)."},
    {68, 68, "caption_double_click", "int", "read/write", "Window number + 1 whose caption was double-clicked."},
    {69, 69, "settings_value", "int", "read", "The player's setting system_variable_69."},
    {70, 70, "message_text", "text", "read/write", "The text of the current message block."},
    {71, 71, "message_ops", "text", "read/write", "The line and page marks of the current message block."},
    {72, 72, "project_value", "int", "read", "The project value of the scripts (the source's `project N`)."},
    {73, 73, "task_name", "text", "read", "Name of the running task."},
    {74, 74, "task_count", "int", "read", "Number of top-level tasks."},
    {75, 75, "byte_text", "text[256]", "read", "[n] a text of the one byte n."},
    {76, 76, "layer_folder", "text", "read/write", "Folder layer paths are relative to (\"W0\" at start: window 0's screen)."},
    {77, 77, "sound_folder", "text", "read", "Folder sound paths are relative to."},
    {78, 78, "task_folder", "text", "read", "Folder task paths are relative to."},
    {79, 79, "menu_folder", "text", "read/write", "Folder menu paths are relative to (\"M0\" at start)."},
    {80, 80, "menu_command", "int", "read/write", "Command number of the last menu item chosen; write 0 when handled."},
    {81, 82, "mouse_x", "int", "read", "Mouse x in window 0, in game pixels."},
    {83, 85, "mouse_x_window", "int", "read", "Mouse x in windows 1 to 3."},
    {86, 87, "mouse_y", "int", "read", "Mouse y in window 0, in game pixels."},
    {88, 90, "mouse_y_window", "int", "read", "Mouse y in windows 1 to 3."},
    {91, 91, "zero", "int", "read", "0."},
    {92, 92, "key", "int[1024]", "read/write", "[k] frames key k is held (1 on the frame of the press); k as in the key table below."},
    {93, 93, "last_key", "int", "read/write", "The last key pressed."},
    {94, 94, "last_button", "int", "read/write", "The last mouse button pressed."},
    {95, 223, "key_held", "int", "read/write", "$95+k: frames key k (0 to 128) is held, as $92[k]; e.g. $211 F5, $215 F9."},
    {224, 227, "joystick_direction", "int[1024]", "read/write", "[j] frames direction 0 to 3 of joystick j is held."},
    {228, 228, "joystick_button", "int[1024]", "read/write", "[32 x j + b] frames button b of joystick j is held."},
    {229, 357, "key_presses", "int", "read/write", "$229+k: presses of key k counted so far."},
    {358, 361, "joystick_direction_presses", "int[1024]", "read/write", "Presses of joystick directions."},
    {362, 362, "joystick_button_presses", "int[1024]", "read/write", "Presses of joystick buttons."},
    {363, 490, "key_index", "int", "read", "$363+k: the key index behind key k."},
    {491, 494, "joystick_direction_index", "int[1024]", "read", "Key index of joystick directions."},
    {495, 495, "joystick_button_index", "int[1024]", "read", "Key index of joystick buttons."},
};

constexpr SettingReference kSettings[] = {
    {"project", "width", "0", "Width of window 0 (the game's screen) in pixels."},
    {"project", "height", "0", "Height of window 0 in pixels."},
    {"project", "visible", "0", "1 shows window 0 at the first frame."},
    {"project", "caption", "\"\"", "Title of window 0 (128 bytes at most)."},
    {"project", "image_order", "0 0 0 0", "Extensions tried for an image named without one: 1 .png, 2 .bmp, 3 .jpg, 4 .gif (up to 4)."},
    {"project", "sound_order", "0 0", "Extensions tried for a sound named without one: 1 .ogg, 2 .wav (up to 2)."},
    {"project", "tick_mode", "0", "0 runs the frames on the main thread, 1 on a thread of their own."},
    {"project", "debug", "0", "1: development checks, and the error box gets a button that opens the script at the line."},
    {"project", "sound", "0", "1 turns sound on."},
    {"project", "resizable", "0", "1 lets the player resize window 0."},
    {"project", "frame_style", "0", "0 a window without frame or caption; 1 a normal window."},
    {"settings", "movie_backend", "1", "Movie player: 0 the simple player, 1 the full player."},
    {"settings", "sse", "1", "1 allows the SSE code paths."},
    {"settings", "sse2", "1", "1 allows the SSE2 code paths."},
    {"settings", "worker_cores", "1", "0 draws with at most one worker thread."},
    {"settings", "keep_desktop_mode", "0", "1 keeps the desktop's display mode for full screen."},
    {"settings", "output_mode", "0", "How the game fills the window: 0 fit, 1 cover, 2 stretch, 3 game size."},
    {"settings", "drawing", "2", "0 and 1 draw through the GPU, 2 and 3 on the processor (3 the plainest)."},
    {"settings", "caption_double_click", "0", "1: a double click on the caption maximises the window."},
    {"settings", "system_variable_69", "0", "The value a game reads in $69."},
    {"settings", "value.N", "", "Sets value N (0 to 31) of the player's settings file directly."},
};

}  // namespace

const std::vector<CommandReference>& command_reference() {
    static const std::vector<CommandReference> table = make_commands();
    return table;
}

std::string argument_row_name(const ArgumentReference& a, int id) {
    if (a.last_id == a.id) return a.name;
    return std::string(a.name) + std::to_string(id - a.id + 1);
}

std::span<const SystemVariableReference> system_variable_reference() { return kSystemVariables; }

std::span<const SettingReference> setting_reference() { return kSettings; }

}  // namespace vantox::builder
