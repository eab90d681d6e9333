#pragma once
// Access to the decoded arguments of the current command, for command handlers outside script/;
// the script machine's argument decoding (script/args.h) stands behind it.

#include <cstdint>

namespace vantox {

struct Engine;

// Validates and decodes the current command's arguments: 0, or -1 after a report.
int decode_command_args(Engine& e);
bool command_arg_given(const Engine& e, int id);
int64_t command_arg_int(const Engine& e, int id);

}  // namespace vantox
