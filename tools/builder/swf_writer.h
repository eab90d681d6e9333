#pragma once
// Small Flash movies for tests and fuzz seeds, written tag by tag: a background colour, a square
// moved a little each frame, a root variable set in frame 1, and optionally a stop in the last
// frame, so that a player can be asked for its frames, its state and the variable.

#include <cstdint>
#include <string>
#include <vector>

namespace vantox::builder {

struct TestSwf {
    uint8_t version = 8;
    int frames = 4;
    int frame_rate = 30;         // frames per second
    int width = 160, height = 120;  // pixels
    bool file_attributes = true;  // the FileAttributes tag first (versions 8 and later have it)
    bool as3 = false;             // FileAttributes says ActionScript 3
    bool compressed = false;      // "CWS": the body deflated
    bool stop_at_end = false;     // the last frame stops the movie
    std::string variable = "vantox";  // empty: no root variable
    int32_t value = 17;
};

std::vector<uint8_t> write_test_swf(const TestSwf& movie);

// One tag as the format stores it: the short header below 63 bytes of body, the long one else.
void append_swf_tag(std::vector<uint8_t>& out, uint16_t code, const std::vector<uint8_t>& body);

}  // namespace vantox::builder
