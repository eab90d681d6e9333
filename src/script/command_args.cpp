/*
 * Forwards decoding and reading of the current command's arguments to fetch_command_args,
 * arg_present and arg_int, taking the command code from current_command_code.
 */
#include "script/command_args.h"

#include "core/engine.h"
#include "script/args.h"

namespace vantox {

int decode_command_args(Engine& e) { return fetch_command_args(e, current_command_code(e)); }

bool command_arg_given(const Engine& e, int id) { return arg_present(e, id); }

int64_t command_arg_int(const Engine& e, int id) { return arg_int(e, id); }

}  // namespace vantox
