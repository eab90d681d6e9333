/*
 * Declares the windows folder's state: one int, zero by default.
 */
#pragma once

struct WindowsState {
    int focus = 0;
};
