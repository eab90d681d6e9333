#pragma once
// The Engine record owns the state of every subsystem; nothing else is mutable and global.
// Functions and command handlers take Engine&, and each test makes a fresh one.

#include "app/state.h"
#include "core/state.h"
#include "display/state.h"
#include "effects/state.h"
#include "files/state.h"
#include "graphics/state.h"
#include "movies/state.h"
#include "script/state.h"
#include "sound/state.h"
#include "system/state.h"
#include "text/state.h"
#include "windows/state.h"

namespace vantox {

struct Platform;

struct Engine {
    explicit Engine(Platform& platform) : platform(platform) {}
    // The frame thread ticks on every subsystem's state, which goes before the application's.
    ~Engine() { app.frame_thread.stop(); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Platform& platform;
    CoreState core;
    FilesState files;
    ScriptState script;
    GraphicsState graphics;
    DisplayState display;
    TextState text;
    WindowsState windows;
    SoundState sound;
    MoviesState movies;
    EffectsState effects;
    SystemState system;
    AppState app;
};

}  // namespace vantox
