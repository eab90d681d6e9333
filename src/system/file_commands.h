#pragma once
// The file command (preload, export, folders, copy, delete, open) and the file query (exists,
// size, associated program), and the name rules they share with the CSV commands.
//
// Names from scripts are game names: lower-cased, '/' made '\', relative to the game folder.
// Those that name a file of the game (preloads, exports, copies, deletions, folders made or
// removed, existence of files, images and sounds, CSV files) must stay inside the game folder:
// an absolute name, a drive letter or a ".." that climbs above the folder is refused with
// report kErrPathOutsideGame, and so is a name that leads out through a symbolic link. Opening a
// document and the folder, size and program queries look at the player's files and take any
// name but a drive letter, which means nothing here.

#include <string>
#include <string_view>
#include <vector>

#include "script/command_handler.h"

namespace vantox {

struct Engine;

VANTOX_COMMAND_HANDLER("file", cmd_file_operation);
VANTOX_COMMAND_HANDLER("fileinfo", cmd_file_query);

// The longest name the commands take (a Windows path buffer less its terminator).
inline constexpr size_t kMaxNameBytes = 259;

// Lower case, single-byte '/' made '\'.
void normalise_game_name(std::string& name);
// Whether the name stays inside the game folder: relative, no drive, never above the folder.
bool name_inside_game_folder(std::string_view name);
// Whether the name starts with a drive letter ("c:") or is a network path ("\\server").
bool name_has_drive(std::string_view name);
// The name checks of a command: 0, or -1 after kErrFileNameTooLong (too long) or
// kErrPathOutsideGame (outside the game folder; game_file false lets only drives be refused).
int check_script_name(Engine& e, int code, std::string_view name, bool game_file);

// Creates every folder of path that ends at a single-byte '\' (parents first); results ignored.
int make_dirs(Engine& e, std::string_view path);
// 1 when the name exists: with folder set as a folder on disk, else in the loader's sources.
int resource_exists(Engine& e, std::string_view name, bool folder);

// A parameter text split into arguments as a Windows program's start-up code splits its command
// line: blanks separate, double quotes group, backslashes before a quote escape it.
std::vector<std::string> split_parameters(std::string_view text);

}  // namespace vantox
