#pragma once
// Window 0 in full-screen on the screen that holds it, and back. A Linux desktop does not let a
// program change its display mode, so full-screen always covers the screen at the screen's own
// size and the frame is scaled into it, whether or not the player asked for a mode change. Other
// programs' window placements are the desktop's business: only window 0's own place and size are
// kept and put back.

#include <cstdint>

namespace vantox {

struct Engine;
struct WindowRecord;

// Hands window 0's mode and screen to the presentation: the one writer of present_target, called
// after each change of either.
void set_present_target(Engine& e);

void enter_fullscreen(Engine& e, WindowRecord& r);
void leave_fullscreen(Engine& e, WindowRecord& r);
// Gives window 0 its frame back, at the place and size it had before full-screen.
void leave_fullscreen_gdi(Engine& e, WindowRecord& r);
// Makes window 0 cover monitor `monitor`: 0, or -1 when the window system refuses (reported as
// kErrFullScreenFailed; the engine stays windowed).
int32_t change_display_mode(Engine& e, WindowRecord& r, int32_t monitor);

}  // namespace vantox
