#pragma once
// How window 0's frame maps onto the screen, and the persistent buffer the CPU scalers fill.
// Written by the window messages and the display-mode commands, read by the presentation and
// the mouse mapping. Window 0's mode itself is the windows' (WindowMode).

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/zeroed_block.h"
#include "display/direct3d.h"
#include "graphics/scalers.h"

namespace vantox {

struct Engine;

// What the presentation needs of the windows above it, installed by the application
// (install_engine_hooks). Window 0's size comes through the script's hooks.
struct DisplayHooks {
    // Tick thread: looks up the screen that holds window 0 again, which reaches present_target, when the GPU
    // device is made or reset.
    void (*find_window0_screen)(Engine& e) = nullptr;
};

// How window 0's frame meets its window: at the window's own size, or centred in a full-screen or
// a maximized target.
enum class FrameFill : uint8_t { window, fullscreen, maximized };

// What the presentation needs of window 0's mode. Only the windows set it (set_present_target),
// whenever the mode or window 0's screen changes.
struct PresentTarget {
    FrameFill fill = FrameFill::window;
    // The screen that holds window 0: it bounds the output and sizes a windowed back buffer.
    int32_t monitor_width = 0, monitor_height = 0;
};

// How the game's frame fills a full-screen or maximized target.
enum class FitKind : uint8_t { game_size, target_width, target_height, stretched };

struct DisplayState {
    int32_t output_width = 0, output_height = 0;  // 0 or less suppresses every presentation
    int32_t target_width = 0, target_height = 0;
    int32_t frame_origin_x = 0, frame_origin_y = 0;
    PresentTarget present_target;
    DisplayHooks hooks;
    FitKind fit_kind = FitKind::game_size;
    // output_width x output_height, allocated as a full pixel buffer. Written only when the
    // frame is scaled on the CPU: unscaled frames go to the window from the root layer.
    ZeroedBlock scaled_frame;
    // Set where a window change means a new back buffer, taken by the next GPU presentation.
    // Both run in the thread of the frame tick today (in tick mode 1 the frame thread takes the
    // window events too); atomic so that a setter on another thread stays safe.
    std::atomic<uint8_t> device_reset_request{0};
    // A movie occupies window 0 (the window keeps the movie's size): one that plays, or with the
    // MCI setting one still open. The frame is not presented over it meanwhile.
    uint8_t movie_holds_window = 0;

    // Settings start-up copies in: render level (0 nearest, 1 CPU bilinear, 2/3 GPU), the
    // full-screen output mode and whether the Direct3D path presents window 0.
    int32_t render_level = 1;
    int32_t output_mode = 0;
    uint8_t direct3d_on = 0;

    ScalerTables scaler_tables;
    Direct3DState direct3d;

    // The root as it is, drawn one to one or stretched by the window system, or scaled on the CPU
    // first (threaded: bilinear split over the row workers).
    enum class Route : uint8_t { root_as_is, nearest, bilinear, bilinear_threaded };
    // How each window's frame was last drawn on the CPU path. A frame drawn the same way again
    // needs only its changed part presented; anything else (first frame, black paint, the GPU,
    // a new size, origin or scaler) draws it whole.
    struct PresentedWay {
        bool valid = false;
        Route kind = Route::root_as_is;
        int32_t src_x = 0, src_y = 0, src_width = 0, src_height = 0;
        int32_t dst_x = 0, dst_y = 0, dst_width = 0, dst_height = 0;
        bool operator==(const PresentedWay&) const = default;
    };
    PresentedWay presented[4];
};

}  // namespace vantox
