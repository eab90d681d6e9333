#pragma once
// The Flash player: the open-source player's web build in Qt WebEngine, in a child widget of
// window 0. The player's files are looked for in the folder VANTOX_FLASH_PLAYER names, else in
// the one the build was configured with (scripts/flash_player.sh fetches them).
#include <memory>

#include "platform/flash_host.h"

namespace vantox {

class QtWindowSystem;

// Null when the program was built without Qt WebEngine: the player then counts as missing.
std::unique_ptr<FlashHost> make_qt_flash_host(QtWindowSystem& windows);

}  // namespace vantox
