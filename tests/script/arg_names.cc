// Compiled by the ArgNames tests with COMMAND, ARGUMENT, OFFSET and FORM defined: a name the
// command table does not give the command must stop the build, a name it gives must not; so must
// a step that leaves the named id's run, and one within it must not. A step is a constant known
// to the compiler, from an id the compiler knows: the sum of an id and an int (FORM 1) and a step
// from an id held in a variable (FORM 2) stop the build even within the run.
#include "script/args.h"

#if FORM == 1
static_assert((vantox::Arg<COMMAND>(ARGUMENT) + OFFSET).id() >= 0);
#elif FORM == 2
inline int stepped(vantox::Arg<COMMAND> a) { return a.plus<OFFSET>().id(); }
#else
static_assert(vantox::Arg<COMMAND>(ARGUMENT).plus<OFFSET>().id() >= 0);
#endif
