/*
 * Declares the script folder's state: one int, zero by default.
 */
#pragma once

struct ScriptState {
    int line = 0;
};
