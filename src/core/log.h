#pragma once
// The log info.txt in the current folder, appended to one entry at a time so that it survives
// a crash up to the last entry.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/format.h"

namespace vantox {

struct Engine;
struct ScriptPlace;

// Entries are written only for the categories "", "ERR" and "ACT". The format is untrusted
// (it may come from game data) and is formatted safely.
void write_log(Engine& e, std::string_view category, std::string_view format,
               std::initializer_list<FormatArg> args = {});

// One line for the game's maker, in info.txt and on standard error (there after "vantox: "):
// "SCRIPT line N: " first where a place is given, then the text with its line breaks made one
// blank, so that a terminal or grep keeps each note whole. For what no box says (a file the game
// goes without) and for what a box says but does not keep (a report).
void write_maker_note(Engine& e, const ScriptPlace* place, std::string_view text);

// Writes the start-up trail's last entry when the first frame of the run reaches a window,
// whether the compositor or a movie drew it; only when the trail is being logged.
void log_first_frame_presented(Engine& e);

// Starts info.txt anew with the machine report: OS, processor, memory, screen, rights,
// display devices, sound devices and display modes.
int write_machine_report(Engine& e);

// The text for the wave-format capability bits of a sound device.
const char* describe_wave_format(uint32_t format_bits);

}  // namespace vantox
