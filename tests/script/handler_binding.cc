// Compiled by the HandlerBinding tests with COMMAND, ARGUMENT, DECLARED and ROW defined: a table binds
// a handler only to the command it was declared with, and the handler reads only that command's
// arguments. The first case must compile, so that the others fail for their fault alone.
#include "script/command_binding.h"

namespace vantox {

#if DECLARED
VANTOX_COMMAND_HANDLER(COMMAND, cmd_probe);
#else
int cmd_probe(Engine& e);
#endif

#if ROW
// A row naming its command apart from the handler's declaration, here another one's.
inline constexpr CommandBinding kProbeBinding{"layer", "cmd_probe", cmd_probe};
#else
inline constexpr CommandBinding kProbeBinding = bind<cmd_probe>();
#endif
static_assert(kProbeBinding.code == command_code(COMMAND));
static_assert(ArgsOf<cmd_probe>(ARGUMENT).id() >= 0);

}  // namespace vantox
