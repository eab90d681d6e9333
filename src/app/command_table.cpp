/*
 * Gathers every subsystem's command bindings, plus the app's own, into one constant list of lists
 * that is both handed out and installed into an engine's table.
 */
#include "app/command_table.h"

#include "app/frame.h"
#include "effects/effects_command_table.h"
#include "graphics/graphics_command_table.h"
#include "movies/movies_command_table.h"
#include "script/script_command_table.h"
#include "sound/sound_command_table.h"
#include "system/system_command_table.h"
#include "text/text_command_table.h"
#include "windows/windows_command_table.h"

namespace vantox {

namespace {

// The app's own bindings: only the frame-rate command.
constexpr CommandBinding kAppCommands[] = {
    bind<cmd_frame_rate>(),
};

// Both functions below use this same array of nine lists, in this order.
constexpr std::span<const CommandBinding> kLists[] = {
    kScriptCommands, kGraphicsCommands, kEffectsCommands, kTextCommands,
    kWindowsCommands, kSoundCommands, kMoviesCommands, kSystemCommands, kAppCommands,
};

}  // namespace

std::span<const std::span<const CommandBinding>> command_binding_lists() { return kLists; }

void init_command_table(Engine& e) { install_command_table(e, kLists); }

}  // namespace vantox
