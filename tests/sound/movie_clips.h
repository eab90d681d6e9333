#pragma once
// Movie clips made at test time with the ffmpeg tool: a test pattern with a tone, in the
// container and codecs asked for. Tests skip when the tool is not installed.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vantox::test {

#ifndef VANTOX_FFMPEG
#define VANTOX_FFMPEG ""
#endif

inline bool have_ffmpeg() { return std::string(VANTOX_FFMPEG).size() > 0; }

// Runs the tool on the lavfi test sources: `size` picture at `rate` frames per second and a
// 440 Hz tone at `sample_rate` (none when 0), both `seconds` long, written with `codecs`
// (the tool's output options). The file's bytes, empty when the tool failed.
inline std::vector<uint8_t> make_clip(const std::string& size, int rate, int sample_rate, double seconds,
                                      const std::string& codecs, const std::string& extension) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vantox_clip_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    fs::path out = dir / ("clip." + extension);
    std::string cmd = std::string(VANTOX_FFMPEG) + " -v error -nostdin -y -f lavfi -i testsrc=size=" + size +
                      ":rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds);
    if (sample_rate > 0)
        cmd += " -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(sample_rate) +
               ":duration=" + std::to_string(seconds);
    cmd += " -threads 1 " + codecs + " '" + out.string() + "'";
    std::vector<uint8_t> bytes;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(out, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return bytes;
}

}  // namespace vantox::test
