#pragma once
// The connections of the lower subsystems to the ones above them: what a report shows of the
// script and the windows, who forgets a freed layer, what the windows hand the movies and what
// the sound asks of window 0. Made once per engine, before anything runs; the test harness makes
// them as the program does.

namespace vantox {

struct Engine;

void install_engine_hooks(Engine& e);

}  // namespace vantox
