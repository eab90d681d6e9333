/*
 * Reads window focus from script/ through a const pointer.
 */
#include "core/engine.h"

int pointer_read(Engine& engine)
{
    const WindowsState* w = &engine.windows;
    return w->focus;
}
