#pragma once
// Movie clips made at test time with the ffmpeg tool: a test pattern with a tone, in the
// container and codecs asked for. Tests skip when the tool is not installed.
#include <algorithm>
#include <cmath>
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

// The clips' tone is mono at an eighth of full scale, 0.0625 root mean square once spread over
// two channels: a quarter second at less than half that was not heard through.
inline constexpr double kToneHeard = 0.03;

// The loudness of each quarter second of a recording from the first sound on, as a share of
// full scale (root mean square of both channels).
inline std::vector<double> quarter_second_loudness(const std::vector<int16_t>& rec, uint32_t rate, int quarters) {
    size_t onset = 0;
    while (onset < rec.size() && rec[onset] == 0) ++onset;
    onset -= onset % 2;
    std::vector<double> out;
    const size_t quarter = size_t(rate / 4) * 2;
    for (int q = 0; q < quarters; ++q) {
        size_t from = std::min(rec.size(), onset + size_t(q) * quarter), to = std::min(rec.size(), from + quarter);
        double sum = 0;
        for (size_t i = from; i < to; ++i) sum += double(rec[i]) * rec[i];
        out.push_back(to > from ? std::sqrt(sum / double(to - from)) / 32768.0 : 0.0);
    }
    return out;
}

}  // namespace vantox::test
