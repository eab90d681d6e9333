#pragma once
// The state of message text, one record owned by Engine: the installed-font list and the eight
// text slots with their glyph canvases, and the one message block with its typewriter.

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/font_source.h"

namespace vantox {

struct ObjectNode;

inline constexpr int kTextSlots = 8;

// The installed fonts, once per script each, listed once per run.
struct FontRegistry {
    std::vector<std::string> face_names;  // Shift-JIS
    std::vector<uint8_t> script_flags;    // 0 Japanese script, 1 other
    std::vector<int8_t> pitch_flags;      // 1 proportional, 0 fixed, -1 unknown
    std::vector<std::vector<std::string>> other_names;  // per entry, Shift-JIS
    int32_t count = 0;
    std::array<uint32_t, kTextSlots> slot_font_index{};
    // The other name a slot's face was chosen by, its face then made by that name; empty: the
    // entry's own name.
    std::array<std::string, kTextSlots> slot_face_name{};
    uint32_t current_slot = 0;
    bool built = false;
    // Faces asked for by name that no entry has, each noted once.
    std::set<std::string> unknown_faces_noted;
};

struct TextSlotStyle {
    uint8_t transparent_background = 0;
    uint8_t smooth = 1;
    uint32_t size = 20;
    uint32_t line_height = 20;
    uint32_t bold = 0;
    uint32_t colour_1 = 0xFFFFFF;
    uint32_t colour_2 = 0xFFFFFF;  // 0xFFFFFFFF: colour 1 for the bottom row too
};

// A slot's one-bit canvas (1 background, 0 ink) and its face, kept while the keys hold.
struct GlyphCanvas {
    std::vector<uint8_t> pixels;  // side x side bits, rows of side / 8 bytes
    int32_t side = 0;
    std::unique_ptr<GlyphFace> face;
    int64_t key_size = -1, key_font_height = -1, key_font_index = -1;
    std::string key_face_name;
    uint8_t key_bold = 255;
};

inline constexpr int kMessageBufferSize = 8192;
inline constexpr int kMessageTextMax = 8190;  // bytes of text per block
inline constexpr int kMessageOpMax = 8191;    // ops per block
inline constexpr int32_t kNoKey = 1023;       // a key index no input ever sets

// The message block and the message style (slot 0's, mirrored by the font command). The
// per-op size, line height and delay are kept in 32 bits, so no value a script can set wraps.
struct MessageState {
    ObjectNode* text_layer = nullptr;
    uint32_t delay = 0;
    uint32_t end_flag_r = 1, end_flag_p = 1, end_flag_c = 1;
    int32_t pen_x = 0, pen_y = 0;
    uint8_t typewriter = 1;
    uint32_t size = 20;
    uint32_t line_height = 20;
    uint32_t colour_1 = 0xFFFFFF;
    uint32_t colour_2 = 0xFFFFFFFF;
    uint8_t bold = 0;
    uint8_t transparent_background = 0;
    uint8_t smooth = 1;
    uint8_t at_click = 0;
    // As the start-up's first clear leaves them.
    uint8_t clear_pending = 0;
    uint8_t resumed = 1;
    std::vector<uint8_t> text = std::vector<uint8_t>(kMessageBufferSize);
    std::vector<uint8_t> op_letters = std::vector<uint8_t>(kMessageBufferSize);
    std::vector<int32_t> op_size = std::vector<int32_t>(kMessageBufferSize);
    std::vector<int32_t> op_line_height = std::vector<int32_t>(kMessageBufferSize);
    std::vector<uint32_t> op_delay = std::vector<uint32_t>(kMessageBufferSize);
    std::vector<uint32_t> op_colour_1 = std::vector<uint32_t>(kMessageBufferSize);
    std::vector<uint32_t> op_colour_2 = std::vector<uint32_t>(kMessageBufferSize);
    std::vector<uint8_t> op_bold = std::vector<uint8_t>(kMessageBufferSize);
    int32_t char_count = 0, op_count = 0, char_index = 0, op_index = 0;
};

struct TextState {
    FontRegistry fonts;
    std::array<TextSlotStyle, kTextSlots> slot_styles{};
    std::array<GlyphCanvas, kTextSlots> canvases{};
    MessageState message;
    // Slots 0-3 advance keys, 4-7 skip keys: left button, Enter; Ctrl.
    std::array<int32_t, 8> message_key_bindings{1, 13, kNoKey, kNoKey, 17, kNoKey, kNoKey, kNoKey};
    uint32_t show_now = 0;
    uint32_t delay_base = 0;
};

}  // namespace vantox
