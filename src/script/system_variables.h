/*
 * Keeps the system variables as one constexpr table of rows, each either a single number or a run
 * of numbers sharing one meaning. Lookups by name are consteval, so the numbers they yield are
 * compile-time constants and can stand as case labels, as the getters and setters use them. Two
 * static_asserts check the table whenever this header compiles: numbers in rising order without
 * overlap and below 1000, and every name used once. Adding a row therefore means putting it at its
 * number's place, with a name not already taken.
 */
#pragma once
// The system variables, one table for the engine and the builder: every number (or run of
// numbers) with the name the engine's readers and writers use, its type, its element count,
// whether a script may write it, and a one-line meaning. The builder declares them and writes
// the reference's section from it; the engine names them by sysvar("name"), so that a name
// missing from the table fails to compile. A number the table does not hold reads as 0.

#include <string_view>

namespace vantox {

// One row of the table; the row's numbers, name, type and element count are read through sysvar()
// and sysvar_last().
struct SystemVariableRow {
    int number = 0;
    // Equal to number for a single variable; for a run such as key_held it is the run's end (223).
    int last_number = 0;    // a run: number .. last_number, one meaning
    // The key sysvar() matches against, which the second static_assert keeps unique.
    const char* name = "";
    char type = 'i';        // 'i' int, 'd' double, 't' text
    // For example, time has 16 elements, timer 5 and the call, return and start rows 11 each,
    // while key and the joystick rows have 1024.
    int elements = 0;       // 0 one value, else an array of that many
    bool writable = false;  // let 0 = $N; 1 = value
    const char* meaning = "";
};

// Rows must stay in rising order, and a run reserves every number in it: key_held is $95+k for k
// 0..128, 129 numbers, so the next row starts at 224. The numbers 8, 16..31, 37, 41, 45..54, 61
// and 496..999 have no row.
inline constexpr SystemVariableRow kSystemVariableRows[] = {
    {0, 0, "time", 'i', 16, false, "[0..7] now: year, month, day, weekday (0 Sunday), hour, minute, second, ms; [8..15] the same at start."},
    {1, 1, "timer", 'i', 5, false, "[0] milliseconds of the clock; [1..4] milliseconds of script timers 1 to 4 (see timer)."},
    {2, 2, "os", 'i', 0, false, "Code of the operating system."},
    {3, 3, "graphics_version", 'i', 0, false, "Version of the graphics interface."},
    {4, 4, "sound_on", 'i', 0, false, "1 when the project has sound on."},
    {5, 5, "memory_total", 'i', 0, false, "Physical memory in bytes."},
    {6, 6, "memory_load", 'i', 0, false, "Memory in use, in percent."},
    {7, 7, "memory_free", 'i', 0, false, "Available physical memory in bytes."},
    {9, 9, "folder_read_only", 'i', 0, false, "1 when the game folder cannot be written."},
    {10, 10, "pi", 'd', 0, false, "3.141592653589793."},
    {11, 11, "debug", 'i', 0, false, "The project's debug switch."},
    {12, 12, "arguments", 't', 9, false, "[0] the program, [1..8] the command-line arguments."},
    {13, 13, "argument_count", 'i', 0, false, "Number of command-line arguments."},
    {14, 14, "dropped_files", 't', 256, false, "Names of the files dropped on the window."},
    {15, 15, "dropped_count", 'i', 0, true, "Number of dropped files; write 0 when handled."},
    {32, 32, "loop_pass", 'i', 0, false, "Pass number of the innermost open loop, from 1."},
    {33, 33, "constant_999", 'i', 0, false, "999."},
    {34, 34, "call_int", 'i', 11, false, "Integer parameters [1..10] of the current gosub."},
    {35, 35, "call_double", 'd', 11, false, "Decimal parameters [1..10] of the current gosub."},
    {36, 36, "call_text", 't', 11, false, "Text parameters [1..10] of the current gosub."},
    {38, 38, "return_int", 'i', 11, false, "Integer values [1..10] the last routine returned."},
    {39, 39, "return_double", 'd', 11, false, "Decimal values [1..10] the last routine returned."},
    {40, 40, "return_text", 't', 11, false, "Text values [1..10] the last routine returned."},
    {42, 42, "start_int", 'i', 11, false, "Integer start parameters [1..10] of the running task."},
    {43, 43, "start_double", 'd', 11, false, "Decimal start parameters [1..10] of the running task."},
    {44, 44, "start_text", 't', 11, false, "Text start parameters [1..10] of the running task."},
    {55, 55, "exe_folder", 't', 0, false, "The game's folder, as scripts write paths: lower case, with \\ between the names and at the end (\\home\\me\\mygame\\)."},
    {56, 56, "working_folder", 't', 0, false, "The working folder, written as $55 (with \\, ending in \\); the game's folder, or in development mode the source's folder."},
    {57, 57, "save_folder", 't', 0, false, "\"save\\\", the folder of save files."},
    {58, 58, "appdata_folder", 't', 0, false, "The user's application-data folder."},
    {59, 59, "documents_folder", 't', 0, false, "The user's documents folder."},
    {60, 60, "engine_version", 'i', 0, false, "450."},
    {62, 62, "desktop_bits", 'i', 0, false, "Colour depth of the desktop."},
    {63, 63, "desktop_width", 'i', 0, false, "Width of the desktop."},
    {64, 64, "desktop_height", 'i', 0, false, "Height of the desktop."},
    {65, 65, "maximize_request", 'i', 0, true, "Window number + 1 whose maximise button was pressed (see window maximize_mode)."},
    {66, 66, "minimize_request", 'i', 0, true, "1 when the player pressed the minimise button of a window whose minimize_mode is 0; write 0 when handled."},
    {67, 67, "close_request", 'i', 0, true, "1 when the player closed a window whose close_mode is 0 (the window stays); it stays 1 until the script writes 0 (see window close_mode)."},
    {68, 68, "caption_double_click", 'i', 0, true, "Window number + 1 whose caption was double-clicked."},
    {69, 69, "settings_value", 'i', 0, false, "The player's setting system_variable_69."},
    {70, 70, "message_text", 't', 0, true, "The text of the current message block."},
    {71, 71, "message_ops", 't', 0, true, "The line and page marks of the current message block."},
    {72, 72, "project_value", 'i', 0, false, "The project value of the scripts (the source's `project N`)."},
    {73, 73, "task_name", 't', 0, false, "Name of the running task."},
    {74, 74, "task_count", 'i', 0, false, "Number of top-level tasks."},
    {75, 75, "byte_text", 't', 256, false, "[n] a text of the one byte n."},
    {76, 76, "layer_folder", 't', 0, true, "Folder layer paths are relative to (\"W0\" at start: window 0's screen)."},
    {77, 77, "sound_folder", 't', 0, false, "Folder sound paths are relative to."},
    {78, 78, "task_folder", 't', 0, false, "Folder task paths are relative to."},
    {79, 79, "menu_folder", 't', 0, true, "Folder menu paths are relative to (\"M0\" at start)."},
    {80, 80, "menu_command", 'i', 0, true, "Command number of the last menu item chosen; write 0 when handled."},
    {81, 81, "mouse_x", 'i', 0, false, "Mouse x in window 0, in game pixels."},
    {82, 82, "mouse_x_window0", 'i', 0, false, "Mouse x in window 0, in game pixels: the same as $81."},
    {83, 83, "mouse_x_window1", 'i', 0, false, "Mouse x in window 1."},
    {84, 84, "mouse_x_window2", 'i', 0, false, "Mouse x in window 2."},
    {85, 85, "mouse_x_window3", 'i', 0, false, "Mouse x in window 3."},
    {86, 86, "mouse_y", 'i', 0, false, "Mouse y in window 0, in game pixels."},
    {87, 87, "mouse_y_window0", 'i', 0, false, "Mouse y in window 0, in game pixels: the same as $86."},
    {88, 88, "mouse_y_window1", 'i', 0, false, "Mouse y in window 1."},
    {89, 89, "mouse_y_window2", 'i', 0, false, "Mouse y in window 2."},
    {90, 90, "mouse_y_window3", 'i', 0, false, "Mouse y in window 3."},
    {91, 91, "zero", 'i', 0, false, "0."},
    {92, 92, "key", 'i', 1024, true, "[k] frames key k is held (1 on the frame of the press), and below 0 while it is up: -1 on the frame of the release, then -2, -3 ... (a key never pressed counts down from the first frame). So a press is $92[k] == 1 and held is $92[k] > 0, not != 0. k as in the key table below."},
    {93, 93, "last_key", 'i', 0, true, "The last key pressed."},
    {94, 94, "last_button", 'i', 0, true, "The last mouse button pressed."},
    {95, 223, "key_held", 'i', 0, true, "$95+k: frames key k (0 to 128) is held, as $92[k]; e.g. $211 F5, $215 F9."},
    {224, 227, "joystick_direction", 'i', 1024, true, "[j] frames direction 0 to 3 of joystick j is held."},
    {228, 228, "joystick_button", 'i', 1024, true, "[32 x j + b] frames button b of joystick j is held."},
    {229, 357, "key_presses", 'i', 0, true, "$229+k: presses of key k counted so far."},
    {358, 361, "joystick_direction_presses", 'i', 1024, true, "Presses of joystick directions."},
    {362, 362, "joystick_button_presses", 'i', 1024, true, "Presses of joystick buttons."},
    {363, 490, "key_index", 'i', 0, false, "$363+k: the key index behind key k."},
    {491, 494, "joystick_direction_index", 'i', 1024, false, "Key index of joystick directions."},
    {495, 495, "joystick_button_index", 'i', 1024, false, "Key index of joystick buttons."},
};

// The row named name; a name the table does not hold stops the build where sysvar() is used.
consteval const SystemVariableRow& system_variable_row(std::string_view name) {
    // Linear scan, run only at compile time; the first row whose name matches is returned.
    for (const SystemVariableRow& r : kSystemVariableRows)
        if (name == r.name) return r;
    // A throw reached during a consteval call makes the call not a constant expression, so the
    // build stops at that use.
    throw "no system variable of that name";
}

// The number of a system variable (the first of a run), and the last of its run.
consteval int sysvar(std::string_view name) { return system_variable_row(name).number; }
// For a single-number row this is the same as sysvar(); for key_held it gives 223, for key_presses
// 357.
consteval int sysvar_last(std::string_view name) { return system_variable_row(name).last_number; }

// Keeps next, the first number still free: each row must start at or after it and must not end
// before it starts, and next then moves past the row's end. After key_held (95..223) next is 224,
// so joystick_direction may not start below 224. In the end the last row's end plus one must be at
// most 1000, so no number exceeds 999.
constexpr bool system_variables_in_order() {
    int next = 0;
    for (const SystemVariableRow& r : kSystemVariableRows) {
        if (r.number < next || r.last_number < r.number) return false;
        next = r.last_number + 1;
    }
    return next <= 1000;
}
// Evaluated at compile time, so a row moved out of order or overlapping another stops the build
// here.
static_assert(system_variables_in_order(), "system variables in number order, no number twice, below 1000");

// sysvar() takes the first row of a name, so a name given twice would quietly read the wrong one.
constexpr bool system_variable_names_unique() {
    // Compares every ordered pair of distinct rows by name, a quadratic check that runs only while
    // compiling.
    for (const SystemVariableRow& a : kSystemVariableRows)
        for (const SystemVariableRow& b : kSystemVariableRows)
            if (&a != &b && std::string_view(a.name) == b.name) return false;
    return true;
}
static_assert(system_variable_names_unique(), "each system variable's name once");

}  // namespace vantox
