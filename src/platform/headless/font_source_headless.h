#pragma once
// The font source of tests: it serves the list a test injects and draws every character as a
// solid block of ink (cell height tall; half as wide for a one-byte character, none for a space
// or a control byte), so that text tests need no installed fonts and see where each glyph went.

#include <string>
#include <vector>

#include "platform/font_source.h"

namespace vantox {

class HeadlessFontSource : public FontSource {
public:
    std::vector<InstalledFont> fonts;
    bool refuse_faces = false;        // open_face fails, as a face that cannot be made
    std::vector<std::string> opened;  // names of the faces made, in order
    std::vector<std::string> drawn;   // characters drawn, in order

    std::vector<InstalledFont> list_fonts() override { return fonts; }
    std::unique_ptr<GlyphFace> open_face(std::string_view name, int cell_height, bool bold) override;
};

}  // namespace vantox
