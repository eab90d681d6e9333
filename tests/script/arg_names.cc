// Compiled by the ArgNames tests with COMMAND and ARGUMENT defined: a name the command table
// does not give the command must stop the build, a name it gives must not.
#include "script/args.h"

static_assert(vantox::Arg<COMMAND>(ARGUMENT).id() >= 0);
