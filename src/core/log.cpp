#include "core/log.h"

#include "core/engine.h"

namespace vantox {

// Provisional: the full log (file, run header) replaces this.
void write_log(Engine&, std::string_view, std::string_view, std::initializer_list<FormatArg>) {}

}  // namespace vantox
