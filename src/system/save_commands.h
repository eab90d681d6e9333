#pragma once
// Save files: the script commands that stage variables and layer images into numbered slots,
// write the staged slots into a save file, load one slot back, and drop what is staged.
//
//   save 0="name"; 1=SLOT; 2=VAR     stages VAR (an element, or the whole variable) in SLOT
//   save 1=SLOT; 3="layer"           stages a layer's image instead
//   save 0="name"                    writes every staged slot into save\name.sd
//   load 0="name"; 1=SLOT; 2=VAR     loads the slot back (3="layer" for an image)
//   savedel                          drops everything staged
//
// A file is always replaced whole (platform HostFiles::replace_file), so a failure or a crash
// never leaves it half written; staged slots are dropped only after a successful write. A load
// reads and checks the whole record before the variable or layer is touched.

#include <cstdint>
#include <string>
#include <string_view>

#include "script/command_handler.h"

namespace vantox {

struct Engine;
struct ObjectNode;

VANTOX_COMMAND_HANDLER("save", cmd_save_write);
VANTOX_COMMAND_HANDLER("load", cmd_save_load);
VANTOX_COMMAND_HANDLER("savedel", cmd_save_discard);

// Drops the staging of slot index 0..1023, or of every slot for -1.
void free_save_staging(Engine& e, int32_t slot_index);
// Waits for a save write still on the writer thread to end: before anything reads save files.
// The save command that started it takes the result when its task comes back to it, and reports
// a failure then; a failure whose task was ended or started anew meanwhile is reported now. -1
// when the write failed.
int finish_pending_save(Engine& e);
// At the end: the write on its way ends, and every failed write whose command has not come back
// for it is reported.
void end_save_writes(Engine& e);

// The save name as a file name: lower case, '/' made '\', ".sd" appended when missing. 0, or
// -1 after reporting kErrSaveNameTooLong (over 32 bytes) or kErrFolderInSaveName (a folder in
// it) for command code.
int normalise_save_name(Engine& e, int code, std::string& name);

// The host folder save folders are made in: empty for the current (game) folder, else the
// player's data folder for this game when the game folder cannot be written. Chosen once and
// written to the log.
const std::string& save_location(Engine& e);

// The leaf layer text names below the current layer folder (path: the resolved path); null
// after the report: kErrPathFolderMissing for a missing group on the way, else
// kErrObjectMissing with the command's name.
ObjectNode* find_named_layer(Engine& e, int code, std::string_view text, std::string& path);

}  // namespace vantox
