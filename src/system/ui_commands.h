#pragma once
// The small system commands that reach the desktop and the process: the clipboard, message
// boxes and the text-input dialog, registry values and the end of the program.
//
// There is no registry here: values are read from a text file of the player's own, kept in
// the XDG configuration folder ($XDG_CONFIG_HOME, else ~/.config) as vantox/registry.ini:
//
//     [HKEY_CURRENT_USER\Software\Maker\Game]
//     InstallPath=/home/player/games/game
//     @=the key's default value
//
// UTF-8, one section per key (its full path, root name first), one NAME=VALUE line per value;
// '#' or ';' starts a comment line. Key paths and value names match ignoring ASCII case. A
// missing file, key or value reads as the system's failure: 0, 0.0 or "".

#include <cstdint>
#include <string>
#include <string_view>

#include "script/command_handler.h"

namespace vantox {

struct Engine;

VANTOX_COMMAND_HANDLER("clipset", cmd_clipboard_set_text);
VANTOX_COMMAND_HANDLER("clipget", cmd_clipboard_get_text);
VANTOX_COMMAND_HANDLER("msgbox", cmd_message_box);
VANTOX_COMMAND_HANDLER("end", cmd_end_program);
VANTOX_COMMAND_HANDLER("registry", cmd_registry_read);

// What clipboard text becomes for scripts: its first 1024 bytes without control characters,
// a two-byte character whose lead byte is the last one looked at kept whole.
std::string clipboard_script_text(std::string_view text);

// The largest registry store read, and the largest value (the system's 1024-byte buffer).
inline constexpr uint64_t kRegistryFileMax = uint64_t(1) << 20;
inline constexpr size_t kRegistryValueMax = 1023;
// The store's file below the configuration folder.
inline constexpr const char* kRegistryFile = "vantox\\registry.ini";
// The value of key (root name and subkey joined by '\') and name ("" the default value) in
// the store's text (UTF-8), as Shift-JIS; false when absent or too long.
bool find_registry_value(std::string_view store, std::string_view key, std::string_view name, std::string& value);
// The configuration folder as a host path ending in '/', or empty.
std::string config_folder(Engine& e);
// 0 and the value, or -1 (value then empty).
int read_registry_value(Engine& e, std::string_view root, std::string_view subkey, std::string_view name,
                        std::string& value);

}  // namespace vantox
