#include "core/engine.h"

// Not reads of another folder: its own state, and a comment (auto& w = e.windows;).
int own_read(Engine& e)
{
    ScriptState& s = e.script;
    return s.line;
}
