#pragma once
// The compiled project data read at start-up (command list, variable table, script list,
// variable definitions, labels), the command table, and the scripts loaded on demand.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantox {

struct Engine;

// Reads the project data, creates the global variables and points the task "SYSTEM" at the label
// "SYSTEM_START". 0, or -1 after a report (the start-up then ends). The scripts take their
// handlers from the command table, installed before (install_command_table).
int start_script_system(Engine& e);

int load_command_table(Engine& e);
int load_variable_table(Engine& e);
int load_script_names(Engine& e);
int load_variable_defs(Engine& e);
int load_label_table(Engine& e);

// Parsers of the data files over bytes already in memory (the loaders and the fuzz targets
// use them). 0, or -1 after a report naming the file.
int parse_command_list(Engine& e, std::string_view bytes);
int parse_variable_table(Engine& e, std::string_view bytes);
int parse_script_list(Engine& e, std::string_view bytes);
int parse_label_table(Engine& e, std::string_view bytes);

// 0 when script n is loaded (now or before), -1 when its file is missing or damaged (a damaged
// file is reported here; a missing one is left to the caller). A failed load leaves the slot
// empty.
int load_script(Engine& e, uint32_t n);
// Builds the record of script n from the bytes of its file; what load_script does after reading.
int load_script_bytes(Engine& e, uint32_t n, std::string_view bytes);
std::string script_file_name(uint32_t n);

// Index of the label, or -1.
int32_t find_label(const Engine& e, std::string_view name);

// The 4-byte XOR key of script sections.
std::array<uint8_t, 4> script_section_key();

}  // namespace vantox
