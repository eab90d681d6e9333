/*
 * Builds the installed-font list once into the engine's FontRegistry and keeps, for each text
 * slot, the list entry it uses and, optionally, another face name. Every per-slot access goes
 * through current_slot taken modulo kTextSlots, and every index is checked with valid_index. To
 * build, each slot is made current in turn and the fixed default faces are tried through
 * select_font_by_name. A match by an entry's other name records that name as the slot's face.
 */
#include "text/fonts.h"

#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "platform/font_source.h"
#include "platform/platform.h"

namespace vantox {

namespace {

// The faces tried for every slot, first found wins.
constexpr const char* kDefaultFaces[] = {
    "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e",          // ＭＳ ゴシック
    "\x95\x57\x8f\x80\x83\x53\x83\x56\x83\x62\x83\x4e",              // 標準ゴシック
    "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e",  // ＭＳ Ｐゴシック
    "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9",                          // ＭＳ 明朝
    "\x95\x57\x8f\x80\x96\xbe\x92\xa9",                              // 標準明朝
};

// Of the low two bits, 1 gives 0, the pitch that render_glyph sizes without measuring ink; 3 gives
// -1; 0 and 2 give 1.
int8_t pitch_flag_of(uint8_t bits) {
    switch (bits & 3) {
    case 1: return 0;
    case 3: return -1;
    default: return 1;
    }
}

bool valid_index(const FontRegistry& r, int64_t i) { return i >= 0 && i < r.count; }

}  // namespace

int build_font_list(Engine& e) {
    FontRegistry& r = e.text.fonts;
    // built is set before the work, so any later call returns at once.
    if (r.built) return 0;
    r.built = true;
    std::vector<InstalledFont> list;
    if (e.platform.fonts) list = e.platform.fonts->list_fonts();
    // An empty list gets one entry with the empty name, so after building count is at least 1 and
    // index 0 is valid.
    if (list.empty()) list.push_back({std::string(), 1, 0});
    for (const InstalledFont& f : list) {
        r.face_names.push_back(f.name);
        r.script_flags.push_back(f.script_flag ? 1 : 0);
        r.pitch_flags.push_back(pitch_flag_of(f.pitch_bits));
        r.other_names.push_back(f.other_names);
    }
    r.count = int32_t(list.size());
    for (uint32_t slot = 0; slot < kTextSlots; ++slot) {
        // select_font_by_name works on current_slot, which is why each slot is made current here;
        // index 0 remains its font when no default face is found.
        r.current_slot = slot;
        r.slot_font_index[slot] = 0;
        for (const char* face : kDefaultFaces)
            if (select_font_by_name(e, face)) break;
    }
    // Slot 0 is left current after building.
    r.current_slot = 0;
    // Resetting every slot's canvas drops any face the canvases had opened.
    return init_glyph_slots(e);
}

void ensure_font_list(Engine& e) {
    if (!e.text.fonts.built) build_font_list(e);
}

int init_glyph_slots(Engine& e) {
    for (int k = 0; k < kTextSlots; ++k) {
        e.text.slot_styles[size_t(k)] = TextSlotStyle{};
        e.text.canvases[size_t(k)] = GlyphCanvas{};
    }
    return 0;
}

int set_font_slot(Engine& e, int64_t slot) {
    // An out-of-range slot is ignored, and the call still returns 0.
    if (slot >= 0 && slot < kTextSlots) e.text.fonts.current_slot = uint32_t(slot);
    return 0;
}

int set_slot_font_index(Engine& e, int64_t index) {
    FontRegistry& r = e.text.fonts;
    if (!valid_index(r, index)) return 0;
    // Choosing by index clears any other name, so the slot's face goes back to the entry's listed
    // name.
    r.slot_font_index[r.current_slot % kTextSlots] = uint32_t(index);
    r.slot_face_name[r.current_slot % kTextSlots].clear();
    return 1;
}

uint32_t get_current_font_index(const Engine& e) {
    const FontRegistry& r = e.text.fonts;
    return r.slot_font_index[r.current_slot % kTextSlots];
}

std::string_view get_font_name(const Engine& e, int64_t index) {
    const FontRegistry& r = e.text.fonts;
    return valid_index(r, index) ? std::string_view(r.face_names[size_t(index)]) : std::string_view();
}

std::string_view get_current_font_name(const Engine& e) { return get_font_name(e, get_current_font_index(e)); }

std::string_view get_current_face_name(const Engine& e) {
    const std::string& other = e.text.fonts.slot_face_name[e.text.fonts.current_slot % kTextSlots];
    return other.empty() ? get_current_font_name(e) : std::string_view(other);
}

int get_current_font_pitch(const Engine& e) {
    const FontRegistry& r = e.text.fonts;
    uint32_t i = get_current_font_index(e);
    // Invalid entries read as pitch 1, the same as the proportional default.
    return valid_index(r, i) ? r.pitch_flags[i] : 1;
}

int get_font_script_flag(const Engine& e, int64_t index) {
    const FontRegistry& r = e.text.fonts;
    return valid_index(r, index) ? r.script_flags[size_t(index)] : 1;
}

int32_t get_font_count(const Engine& e) { return e.text.fonts.count; }

int select_font_by_name(Engine& e, std::string_view name) {
    FontRegistry& r = e.text.fonts;
    for (int32_t i = 0; i < r.count; ++i)
        if (r.face_names[size_t(i)] == name) return set_slot_font_index(e, i);
    // A family the machine lists under several names (its English and its Japanese one) is
    // found by any of them; the first entry that has the name wins, as for listed names.
    for (int32_t i = 0; i < r.count; ++i)
        for (const std::string& other : r.other_names[size_t(i)])
            if (other == name) {
                // set_slot_font_index clears slot_face_name, so the other name must be stored
                // after it.
                set_slot_font_index(e, i);
                r.slot_face_name[r.current_slot % kTextSlots] = other;
                return 1;
            }
    return 0;
}

void note_unknown_face(Engine& e, std::string_view name) {
    // emplace's second is false for a name already noted, so each name is reported only once.
    if (!e.text.fonts.unknown_faces_noted.emplace(name).second) return;
    ScriptPlace place;
    // Without a current script place, the note carries no location.
    bool located = current_script_place(e, place);
    write_maker_note(e, located ? &place : nullptr,
                     format_text("font face \"%s\" is not installed; the slot keeps its face", {name}));
}

}  // namespace vantox
