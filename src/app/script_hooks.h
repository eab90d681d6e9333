#pragma once
// The script machine's connections to the text and window subsystems above it. Made once per
// engine, before scripts run; the test harness makes them as the program does.

namespace vantox {

struct Engine;

void install_script_hooks(Engine& e);

}  // namespace vantox
