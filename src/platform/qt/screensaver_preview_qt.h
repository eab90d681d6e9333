#pragma once
// The screen saver's preview on X11: a raster window made a child of the window the command
// line names. Other display systems (Wayland, offscreen) cannot embed into a foreign window.

#include "platform/screensaver_preview.h"

namespace vantox {

class QtScreensaverPreview final : public ScreensaverPreview {
public:
    Result run(int64_t parent_window, const PreviewPicture& picture) override;
};

}  // namespace vantox
