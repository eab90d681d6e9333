#pragma once
// The Flash movie control as the engine sees it: a child window over window 0 that a player
// control is created in, loaded with a movie and asked a few things. A platform without a
// player leaves Platform::flash empty; the engine then takes the player as missing.
// Calls come from the thread that ticks; a backend carries them to its GUI thread.

#include <cstdint>
#include <string>
#include <vector>

namespace vantox {

// A movie as the engine read it (packs included), ready for the player.
struct FlashMovie {
    std::vector<uint8_t> bytes;
    std::string name;      // the game's name of the file (Shift-JIS)
    bool bridged = false;  // the movie registers the callbacks that frame and variable queries use
};

class FlashHost {
public:
    virtual ~FlashHost() = default;
    // The child window at x, y, width x height client pixels of window 0; false when it
    // cannot be made. A new one replaces any earlier.
    virtual bool create_window(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void destroy_window() = 0;
    // Makes the player available (first use only); false when it is not installed.
    virtual bool load_player() = 0;
    // Creates the control in the child window with the movie and starts it: its total frames,
    // or -1 when the control cannot be created or the movie not loaded.
    virtual int32_t create_control(const FlashMovie& movie) = 0;
    virtual void release_control() = 0;
    virtual bool playing() = 0;
    virtual int32_t current_frame() = 0;
    // The text of the movie's root variable; false when it cannot be read.
    virtual bool root_variable(const std::string& name, std::string& text) = 0;
};

}  // namespace vantox
