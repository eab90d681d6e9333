#pragma once
// Movies made for a game at build time: a test pattern with a tone, written by the ffmpeg tool
// as MPEG-1 video with MPEG audio layer II in an MPEG program stream, the form every movie
// player reads.
//
//     [movies]
//     # NAME = WIDTHxHEIGHT FRAMES-PER-SECOND SECONDS TONE-HZ (0: no sound)
//     opening.mpg = 320x240 25 4 660

#include <cstdint>
#include <string>
#include <vector>

#include "builder/game_source.h"

namespace vantox::builder {

// The movie's bytes, empty when the tool is missing or fails.
std::vector<uint8_t> make_test_movie(int width, int height, int rate, double seconds, int tone_hz);
bool build_movies_section(const SourceSection& s, BuildOutput& out, std::string& error);

}  // namespace vantox::builder
