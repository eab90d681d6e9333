// A small source tree for scripts/layers.py: script/ sits below windows/, so each read of the
// windows' state from script/ runs up.
#pragma once
#include "script/state.h"
#include "windows/state.h"

struct Engine {
    ScriptState script;
    WindowsState windows;
};
