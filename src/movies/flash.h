#pragma once
// The Flash movie over window 0: the commands that open, close and query it, over the
// platform's FlashHost. Without a host (no player installed) the player counts as missing:
// the first play says so once, and the movie window stays without a control.

#include <cstdint>
#include <string_view>

#include "script/command_handler.h"

namespace vantox {

struct Engine;

VANTOX_COMMAND_HANDLER("flash", cmd_flash_open);
VANTOX_COMMAND_HANDLER("flashclose", cmd_flash_close);
VANTOX_COMMAND_HANDLER("flashinfo", cmd_flash_info);

// The movie's total frames, or 0 when the player or the control cannot be set up. The engine
// reads the movie (game name, packs included) and hands the player its bytes.
int32_t create_flash_host(Engine& e, std::string_view name);
// Releases the control when one was created; also at shutdown.
void release_flash_control(Engine& e);
// Releases the control and destroys the child window (shutdown).
void release_flash(Engine& e);
int32_t is_flash_playing(Engine& e);
int32_t get_flash_frame(Engine& e);
int64_t read_flash_root_variable(Engine& e, std::string_view name);
// A strict decimal with an optional sign, within 64 bits; false for anything else.
bool parse_flash_integer(std::string_view text, int64_t& value);

}  // namespace vantox
