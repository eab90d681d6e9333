#pragma once
// Worked patterns of a whole game for the game maker's reference: a button, a choice, a title
// screen whose Load brings a saved scene back (in the middle of a message too), the way back to
// the title, a group that slides in and fades out, the game's own quit question, and numbers in
// a text. The reference shows each source as it stands, and a test builds it and plays it as the
// steps say (clicks in window 0, its close box, a new start of the program), checking what each
// step leaves.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantox::builder {

// An image the pattern names: the test makes a plain opaque picture of this size and colour.
struct PatternImage {
    const char* name = "";
    int width = 0;
    int height = 0;
    uint32_t colour = 0x808080;  // 0xRRGGBB
};

// What the player does, and what holds afterwards. Each check is one of
//   NAME == 5          an int variable's value
//   NAME == "TEXT"     a text variable's value
//   layer PATH         a layer of window 0 that exists;  no layer PATH  one that does not
//                      (PATH ending in / a group)
//   no black           window 0's picture has no black pixel
//   X,Y is 0xRRGGBB    window 0's picture has that colour at (X, Y)
//   message "TEXT"     the message block is TEXT, typed out whole from the first line of the
//                      page and waiting for a click
//   no engine question the engine asked the player nothing in a box of its own
//   the game ends      the game has ended (every other step checks that it goes on)
struct PatternStep {
    const char* player = "";  // as the reference says it
    int click_x = -1;         // a left click at (click_x, click_y) of window 0, or none
    int click_y = -1;
    bool restart = false;  // the program starts again; the save folder stays
    int frames = 2;        // frames that run after it
    std::vector<const char*> then;
    bool close = false;  // the player closes window 0 with its close box
};

struct WorkedPattern {
    const char* title = "";
    const char* explanation = "";
    const char* source = "";  // [scripts] lines; the game starts at SYSTEM_START
    bool uses_click_routine = false;  // the routines of click_routine() go with it
    std::vector<PatternImage> images;
    std::vector<PatternStep> steps;
};

std::span<const WorkedPattern> worked_patterns();

// The routines the patterns click with: gosub label = "CLICKED"; text1 = LAYER gives $38[1] = 1
// on the frame of a left click on that layer of window 0; WAIT_CLICK returns after a click.
const char* click_routine();

// A pattern's whole [scripts] section, as the test builds it.
std::string pattern_scripts(const WorkedPattern& p);

}  // namespace vantox::builder
