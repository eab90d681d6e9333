/*
 * Serves each face as a BlockFace, which logs every character it is asked for in the source's
 * drawn list and clears bits of a one-bit canvas whose rows are side / 8 bytes.
 */
#include "platform/headless/font_source_headless.h"

namespace vantox {

namespace {

class BlockFace : public GlyphFace {
public:
    BlockFace(HeadlessFontSource& source, int cell_height) : source_(source), height_(cell_height) {}
    void draw(std::string_view character, uint8_t* canvas, int side) override {
        source_.drawn.emplace_back(character);
        uint8_t first = character.empty() ? 0 : uint8_t(character[0]);
        if (first <= 0x20) return;
        // Two or more bytes count as wide: at cell height 16, "A" clears 8 columns and a
        // three-byte character 16.
        int width = character.size() >= 2 ? height_ : height_ / 2;
        int row_bytes = side / 8;
        for (int y = 0; y < height_ && y < side; ++y)
            for (int x = 0; x < width && x < side; ++x) canvas[y * row_bytes + x / 8] &= uint8_t(~(0x80u >> (x % 8)));
    }

private:
    HeadlessFontSource& source_;
    int height_;
};

}  // namespace

std::unique_ptr<GlyphFace> HeadlessFontSource::open_face(std::string_view name, int cell_height, bool) {
    if (refuse_faces) return nullptr;
    opened.emplace_back(name);
    return std::make_unique<BlockFace>(*this, cell_height);
}

}  // namespace vantox
