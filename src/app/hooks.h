#pragma once
// The connections of the lower subsystems to the ones above them: what a report shows of the
// script and the windows, and who forgets a freed layer. Made once per engine, before anything
// runs; the test harness makes them as the program does.

namespace vantox {

struct Engine;

void install_engine_hooks(Engine& e);

}  // namespace vantox
