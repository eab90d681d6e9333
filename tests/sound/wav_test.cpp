// The WAV reader: the files it plays and the malformed ones it refuses with their codes.
#include <gtest/gtest.h>

#include "sound/wav_file.h"
#include "sound_fixtures.h"

namespace vantox::test {
namespace {

TEST(WavFile, ReadsFormatAndDataOfGoodFiles) {
    auto f = riff({{"fmt ", fmt_body(1, 1, 22050, 8)}, {"LIST", std::vector<uint8_t>(5, 'x')}, {"data", {1, 2, 3}}});
    WavInfo w;
    ASSERT_EQ(parse_wav(f.data(), f.size(), w), 0);
    EXPECT_EQ(w.format.channels, 1);
    EXPECT_EQ(w.format.sample_rate, 22050u);
    EXPECT_EQ(w.format.bits, 8);
    EXPECT_EQ(w.data_size, 3u);
    // The odd LIST chunk is padded to even before "data".
    EXPECT_EQ(f[w.data_offset], 1);

    auto silent = silent_wav_file();
    ASSERT_EQ(silent.size(), 1930u);
    ASSERT_EQ(parse_wav(silent.data(), silent.size(), w), 0);
    EXPECT_EQ(w.format.channels, 2);
    EXPECT_EQ(w.format.sample_rate, 44100u);
    EXPECT_EQ(w.data_offset, 58u);
    EXPECT_EQ(w.data_size, 1872u);
}

TEST(WavFile, RefusesMalformedFilesWithTheirCodes) {
    auto good = riff({{"fmt ", fmt_body(1, 2, 8000, 16)}, {"data", std::vector<uint8_t>(40)}});
    auto with = [](std::vector<uint8_t> f, size_t at, std::vector<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), f.begin() + long(at));
        return f;
    };
    std::vector<uint8_t> short_fmt = fmt_body(1, 2, 8000, 16);
    short_fmt.resize(14);
    auto streaming_size = with(good, 4, {0xFF, 0xFF, 0xFF, 0xFF});
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int code;
    } cases[] = {
        {"empty", {}, -10040},
        {"not RIFF", with(good, 0, {'R', 'I', 'F', 'X'}), -10040},
        {"not WAVE", with(good, 8, {'A', 'V', 'I', ' '}), -10050},
        {"data before fmt", riff({{"data", {0, 0}}, {"fmt ", fmt_body(1, 2, 8000, 16)}}), -10060},
        {"no chunks", riff({}), -10060},
        {"format of 14 bytes", riff({{"fmt ", short_fmt}, {"data", {0, 0}}}), -10090},
        {"float samples", riff({{"fmt ", fmt_body(3, 2, 8000, 32)}, {"data", {0, 0}}}), -10200},
        {"block align 0", riff({{"fmt ", fmt_body(1, 2, 8000, 16, 0)}, {"data", {0, 0}}}), -10200},
        {"rate 0", riff({{"fmt ", fmt_body(1, 2, 0, 16)}, {"data", {0, 0}}}), -10200},
        {"no data chunk", riff({{"fmt ", fmt_body(1, 2, 8000, 16)}}), -10070},
        {"data past the end", with(good, 40, {0x00, 0x10, 0, 0}), -10070},
        {"fmt past the end", with(good, 16, {0xF0, 0, 0, 0}), -10060},
        {"truncated in the samples", std::vector<uint8_t>(good.begin(), good.end() - 1), -10070},
        {"truncated in a chunk header", std::vector<uint8_t>(good.begin(), good.begin() + 40), -10070},
    };
    for (const Case& c : cases) {
        WavInfo w;
        EXPECT_EQ(parse_wav(c.file.data(), c.file.size(), w), c.code) << c.what;
    }
    // A RIFF size larger than the file, as streaming writers leave it, is not an error.
    WavInfo w;
    EXPECT_EQ(parse_wav(streaming_size.data(), streaming_size.size(), w), 0);
}

}  // namespace
}  // namespace vantox::test
