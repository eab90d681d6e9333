#pragma once
// The connections of the lower subsystems to the ones above them, every one of them: what a
// report shows of the script, who forgets a freed layer, what the windows hand the movies, what
// the layer query reads of the windows and what the scripts and the presentation ask of text,
// windows and sound. Made once per engine, before anything runs; the test harness makes them as
// the program does.

namespace vantox {

struct Engine;

void install_engine_hooks(Engine& e);

}  // namespace vantox
