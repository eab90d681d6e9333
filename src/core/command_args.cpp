/*
 * Looks up command arguments by id in the core's provisional_args map: an id counts as given when
 * present, and an absent one reads as 0.
 */
#include "core/command_args.h"

#include "core/engine.h"

namespace vantox {

int decode_command_args(Engine&) { return 0; }

bool command_arg_given(const Engine& e, int id) { return e.core.provisional_args.count(id) != 0; }

int64_t command_arg_int(const Engine& e, int id) {
    auto it = e.core.provisional_args.find(id);
    return it == e.core.provisional_args.end() ? 0 : it->second;
}

}  // namespace vantox
