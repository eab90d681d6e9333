/*
 * Reads window focus from script/ in one member expression.
 */
#include "core/engine.h"

int member_read(Engine& e) { return e.windows.focus; }
