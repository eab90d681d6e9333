#pragma once
// The installed-font list, the eight text slots and their current-slot selector. Every font
// index is checked: an entry that does not exist reads as the empty name, the other script and
// a proportional pitch.

#include <cstdint>
#include <string_view>

namespace vantox {

struct Engine;

// Lists the fonts once (later calls do nothing), picks each slot's default face and resets the
// slot styles. A machine with no fonts gets one entry with the empty name: the platform's best
// face for Japanese text.
int build_font_list(Engine& e);
// build_font_list unless it ran; every text command and the typewriter start here.
void ensure_font_list(Engine& e);
int init_glyph_slots(Engine& e);

int set_font_slot(Engine& e, int64_t slot);
int set_slot_font_index(Engine& e, int64_t index);
std::string_view get_current_font_name(const Engine& e);
// The name the current slot's face is made by: its entry's name, or the other name of the entry
// that select_font_by_name found it by (a family some faces of which have a name of their own).
std::string_view get_current_face_name(const Engine& e);
std::string_view get_font_name(const Engine& e, int64_t index);
int get_current_font_pitch(const Engine& e);
int get_font_script_flag(const Engine& e, int64_t index);
uint32_t get_current_font_index(const Engine& e);
int32_t get_font_count(const Engine& e);
int select_font_by_name(Engine& e, std::string_view name);
// A face no installed font has leaves the slot's font as it was; nothing on the screen says
// why, so the maker is told once per name, with the script's line.
void note_unknown_face(Engine& e, std::string_view name);

}  // namespace vantox
