#pragma once
// The installed fonts and the drawing of one character into a one-bit canvas: what the message
// text needs of the machine in place of the system's font enumeration and text output. The
// fontconfig + FreeType backend serves the program; the headless one serves an injected list.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantox {

// One entry of the installed-font list: a face once per script it supports.
struct InstalledFont {
    std::string name;         // Shift-JIS, as a Japanese desktop reports the family
    uint8_t script_flag = 1;  // 0 enumerated for the Japanese script, 1 other
    uint8_t pitch_bits = 0;   // 0 default, 1 fixed, 2 variable, 3 unknown
    // The other family names the machine knows the face by (Shift-JIS): a name asked for is
    // found among them when no entry is named so, and the face is then made by that name.
    std::vector<std::string> other_names = {};
};

// A face at one cell height and weight. draw puts the character's ink (0 bits) on a canvas
// that the caller cleared to 1 bits: side x side pixels, rows of side / 8 bytes, the most
// significant bit leftmost, the top of the character cell at row 0 and its origin at column 0.
class GlyphFace {
public:
    virtual ~GlyphFace() = default;
    // character: one Shift-JIS character of one or two bytes. Ink outside the canvas is cut.
    virtual void draw(std::string_view character, uint8_t* canvas, int side) = 0;
};

class FontSource {
public:
    virtual ~FontSource() = default;
    // The list in a fixed order; called once per run.
    virtual std::vector<InstalledFont> list_fonts() = 0;
    // A face by a listed name (or one the list does not hold: the machine's best match) with the
    // cell height in pixels; null when no face can be made.
    virtual std::unique_ptr<GlyphFace> open_face(std::string_view name, int cell_height, bool bold) = 0;
};

}  // namespace vantox
