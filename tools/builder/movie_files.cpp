/*
 * Makes MPEG-1 test movies for the `[movies]` section. `build_movies_section` checks each entry's
 * size, frame rate, length and tone, then `make_test_movie` runs the ffmpeg command-line tool into
 * a temporary file, reads it back and deletes it. Empty bytes mean the movie could not be made.
 */
#include "builder/movie_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace vantox::builder {

std::vector<uint8_t> make_test_movie(int width, int height, int rate, double seconds, int tone_hz) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A random number in the name keeps builds that run at once from sharing a file.
    fs::path file = fs::temp_directory_path(ec) / ("vtbuild_movie_" + std::to_string(std::random_device{}()) + ".mpg");
    std::ostringstream cmd;
    cmd << "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=" << width << "x" << height << ":rate=" << rate
        << ":duration=" << seconds;
    // A tone of 0 gives a silent movie with no audio input or stream.
    if (tone_hz > 0) cmd << " -f lavfi -i sine=frequency=" << tone_hz << ":sample_rate=44100:duration=" << seconds;
    cmd << " -c:v mpeg1video -q:v 6";
    if (tone_hz > 0) cmd << " -c:a mp2 -b:a 96k";
    // `-y` overwrites a leftover file of the same name.
    cmd << " -f mpeg '" << file.string() << "'";
    std::vector<uint8_t> bytes;
    // Any nonzero exit status, ffmpeg missing included, leaves `bytes` empty, which the caller
    // reports.
    if (std::system(cmd.str().c_str()) == 0) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Removed whether or not ffmpeg succeeded; errors are ignored.
    fs::remove(file, ec);
    return bytes;
}

bool build_movies_section(const SourceSection& s, BuildOutput& out, std::string& error) {
    for (const SourceEntry& e : s.entries) {
        std::istringstream in(e.value);
        int w = 0, h = 0, rate = 0, hz = -1;
        double seconds = 0;
        char x = 0;
        in >> w >> x >> h >> rate >> seconds >> hz;
        // Reaching the end after skipping blanks refuses trailing text such as "320x240 30 2 440
        // extra".
        bool ok = !in.fail() && x == 'x' && w >= 16 && h >= 16 && w <= 1920 && h <= 1080 && rate >= 1 && rate <= 60 &&
                  seconds > 0 && seconds <= 60 && hz >= 0 && hz <= 20000 && (in >> std::ws).eof();
        if (!ok) {
            error = "line " + std::to_string(e.line) + ": a movie is WIDTHxHEIGHT FRAMES-PER-SECOND SECONDS TONE-HZ: " + e.value;
            return false;
        }
        std::vector<uint8_t> file = make_test_movie(w, h, rate, seconds, hz);
        if (file.empty()) {
            error = "line " + std::to_string(e.line) + ": the ffmpeg tool could not make the movie " + e.key;
            return false;
        }
        // A later entry with the same output name replaces an earlier one.
        out[output_file_name(e.key)] = std::move(file);
    }
    return true;
}

}  // namespace vantox::builder
