/*
 * Reads window focus from script/ through a reference alias.
 */
#include "core/engine.h"

int alias_read(Engine& e)
{
    auto& w = e.windows;
    return w.focus;
}
