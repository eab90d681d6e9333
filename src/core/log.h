#pragma once
// The log info.txt in the current folder, appended to one entry at a time so that it survives
// a crash up to the last entry.
#include <initializer_list>
#include <string_view>

#include "base/format.h"

namespace vantox {

struct Engine;

// Entries are written only for the categories "", "ERR" and "ACT".
void write_log(Engine& e, std::string_view category, std::string_view format,
               std::initializer_list<FormatArg> args = {});

}  // namespace vantox
