// Compiled by the ArgNames tests with COMMAND, ARGUMENT and OFFSET defined: a name the command
// table does not give the command must stop the build, a name it gives must not; so must a sum
// that leaves the named id's run, and one within it must not.
#include "script/args.h"

static_assert((vantox::Arg<COMMAND>(ARGUMENT) + OFFSET).id() >= 0);
