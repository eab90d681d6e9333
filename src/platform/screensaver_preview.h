#pragma once
// The screen saver's preview: a picture drawn unscaled at the top-left of a child window of
// another program's window, shown until that window goes away.

#include <cstdint>
#include <vector>

namespace vantox {

// 0xFFRRGGBB pixels, rows top-down.
struct PreviewPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

class ScreensaverPreview {
public:
    enum class Result { Closed, Unsupported, NoWindow };
    virtual ~ScreensaverPreview() = default;
    // Runs until the parent window is gone: Closed. Unsupported where the display system cannot
    // draw into a foreign window; NoWindow when parent_window names none.
    virtual Result run(int64_t parent_window, const PreviewPicture& picture) = 0;
};

}  // namespace vantox
