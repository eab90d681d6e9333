/*
 * Builds the reference tables the builder documents: commands with their arguments, system
 * variables and settings. Commands and system variables come from the script tables and are each
 * built once on first use into a function-local static. Settings are a constant array. values_text
 * and argument_row_name are shared by make_commands and any caller that formats argument rows.
 */
#include "builder/command_reference.h"

#include <string>

#include "script/command_list.h"
#include "script/system_variables.h"

namespace vantox::builder {

namespace {

std::vector<CommandReference> make_commands() {
    std::vector<CommandReference> c;
    // Commands are pushed in table order, and later each argument's code is used as an index into
    // this vector. So each command row's code must equal its position.
    for (const CommandRow& row : kCommandRows) c.push_back({row.code, row.name, row.meaning, {}});
    for (const ArgumentRow& a : kArgumentRows) {
        ArgumentReference r{a.id, a.last_id, a.name, a.kind, a.default_value, a.meaning, ""};
        std::string values;
        // One argument row may cover several ids. For id 3, last_id 4, name "pos" and a 0..1 range
        // on each, the text reads "pos1 0 or 1, pos2 0 or 1". Ids with no argument_values entry
        // add nothing.
        for (int id = a.id; id <= a.last_id; ++id)
            if (const ArgumentValues* v = argument_values(a.code, id))
                values += std::string(values.empty() ? "" : ", ") + (a.last_id > a.id ? argument_row_name(r, id) + " " : "") +
                          values_text(v->min, v->max);
        if (!values.empty()) r.values = "A literal given with = takes " + values + "; the builder refuses others.";
        c[size_t(a.code)].arguments.push_back(r);
    }
    return c;
}

std::vector<SystemVariableReference> make_system_variables() {
    static const char* const kTypeNames[] = {"int", "double", "text"};
    std::vector<SystemVariableReference> v;
    for (const SystemVariableRow& r : kSystemVariableRows) {
        // 'i' maps to int, 'd' to double, and any other type letter to text. A non-zero element
        // count appends it in brackets, as in int[4].
        std::string type = kTypeNames[r.type == 'i' ? 0 : r.type == 'd' ? 1 : 2];
        if (r.elements) type += "[" + std::to_string(r.elements) + "]";
        v.push_back({r.number, r.last_number, r.name, type, r.writable ? "read/write" : "read", r.meaning});
    }
    return v;
}

// Each row is section, key, default value as written in the source, and meaning.
constexpr SettingReference kSettings[] = {
    {"project", "width", "640", "Width of window 0 (the game's screen) in pixels."},
    {"project", "height", "480", "Height of window 0 in pixels."},
    {"project", "visible", "1", "1 shows window 0 at the first frame."},
    {"project", "caption", "\"\"", "Title of window 0 (128 bytes at most)."},
    {"project", "image_order", "1 2 3 4", "Extensions tried for an image named without one: 1 .png, 2 .bmp, 3 .jpg, 4 .gif (up to 4)."},
    {"project", "sound_order", "1 2", "Extensions tried for a sound named without one: 1 .ogg, 2 .wav (up to 2)."},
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
    // A single-id row keeps its plain name. Otherwise the id's position from 1 is appended: with
    // id 3, id 4 becomes name + "2".
    if (a.last_id == a.id) return a.name;
    return std::string(a.name) + std::to_string(id - a.id + 1);
}

std::string values_text(int64_t min, int64_t max) {
    // Equal bounds give "only 5", adjacent bounds give "0 or 1", and any other range gives "0 to
    // 10".
    if (min == max) return "only " + std::to_string(min);
    return std::to_string(min) + (max == min + 1 ? " or " : " to ") + std::to_string(max);
}

std::span<const SystemVariableReference> system_variable_reference() {
    static const std::vector<SystemVariableReference> table = make_system_variables();
    return table;
}

std::span<const SettingReference> setting_reference() { return kSettings; }

}  // namespace vantox::builder
