#pragma once
// The builder's view of the script machine's commands (script/command_list.h, the one table the
// engine shares): the compiler takes its argument kinds and names from it (so a game writes
// `layer path = "bg"; image = "bg"; order = 1` with no declarations), and docs/commands.md is
// written from it with the other tables a game maker needs (reference_doc.h).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantox::builder {

struct ArgumentReference {
    int id = 0;
    int last_id = 0;        // a run of ids with one meaning: id .. last_id, named name1, name2, ...
    const char* name = "";  // the reference name, usable in the source in place of the id
    char kind = 'n';        // 'n' number, 't' text, 'r' expression kept for the command
    const char* default_value = "";
    const char* meaning = "";
    std::string values;  // the literals a source may give with '=' (kArgumentValues), or empty
};

struct CommandReference {
    int code = 0;
    const char* name = "";
    const char* meaning = "";
    std::vector<ArgumentReference> arguments;
};

// Every command code from 0 to 100, in code order.
const std::vector<CommandReference>& command_reference();

// The name of argument id within a row: the row's name, with the position in the run for runs.
std::string argument_row_name(const ArgumentReference& a, int id);

// The values of an argument of the command list, as messages and the reference say them:
// "only 1", "1 or 2", "1 to 256".
std::string values_text(int64_t min, int64_t max);

// A system variable, by number or run of numbers, as script/system_variables.h gives it.
struct SystemVariableReference {
    int number = 0;
    int last_number = 0;
    const char* name = "";
    std::string type;  // int, double or text, with [elements] for an array
    const char* access = "";  // "read", "read/write"
    const char* meaning = "";
};
std::span<const SystemVariableReference> system_variable_reference();

// A key of the [project] or [settings] section of a game source.
struct SettingReference {
    const char* section = "";
    const char* key = "";
    const char* default_value = "";
    const char* meaning = "";
};
std::span<const SettingReference> setting_reference();

}  // namespace vantox::builder
