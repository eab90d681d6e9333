// The WAV reader: the files it plays and the malformed ones it refuses with their codes.
#include <gtest/gtest.h>

#include <cstring>

#include "sound/wav_file.h"
#include "sound_fixtures.h"

namespace vantox::test {
namespace wav_test {
namespace {

// Two readable files: one built here with an extra chunk between fmt and data, and the shared
// silent fixture, whose layout the reader must report exactly.
TEST(WavFile, ReadsFormatAndDataOfGoodFiles) {
    // Format 1 is integer PCM: one channel at 22050 Hz with 8 bits; the data chunk holds the three
    // bytes 1, 2, 3.
    auto f = riff({{"fmt ", fmt_body(1, 1, 22050, 8)}, {"LIST", std::vector<uint8_t>(5, 'x')}, {"data", {1, 2, 3}}});
    WavInfo w;
    ASSERT_EQ(parse_wav(f.data(), f.size(), w), 0);
    EXPECT_EQ(w.format.channels, 1);
    EXPECT_EQ(w.format.sample_rate, 22050u);
    EXPECT_EQ(w.format.bits, 8);
    EXPECT_EQ(w.data_size, 3u);
    // The odd LIST chunk is padded to even before "data".
    EXPECT_EQ(f[w.data_offset], 1);

    // 1930 bytes less the 58 before the samples leaves exactly the 1872 data bytes, so the
    // fixture's data runs to the end of the file.
    auto silent = silent_wav_file();
    ASSERT_EQ(silent.size(), 1930u);
    ASSERT_EQ(parse_wav(silent.data(), silent.size(), w), 0);
    EXPECT_EQ(w.format.channels, 2);
    EXPECT_EQ(w.format.sample_rate, 44100u);
    EXPECT_EQ(w.data_offset, 58u);
    EXPECT_EQ(w.data_size, 1872u);
}

// A file cut short in its samples, or whose data chunk claims more than the file holds, keeps
// the whole frames it has.
TEST(WavFile, DataRunningPastTheEndIsCutToTheWholeFramesThere) {
    // 16-bit stereo frames take 4 bytes, so the 40 data bytes are 10 frames; the expected offset
    // 44 is 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header.
    auto good = riff({{"fmt ", fmt_body(1, 2, 8000, 16)}, {"data", std::vector<uint8_t>(40)}});
    // Each case pairs a file with the data size the reader must settle on: 39 bytes left keep 9
    // frames (36), 5 bytes keep 1 frame (4).
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t size;
    } cases[] = {
        {"last byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1), 36},
        {"cut after 5 bytes of samples", std::vector<uint8_t>(good.begin(), good.begin() + 44 + 5), 4},
        {"size of a streaming writer", good, 40},
    };
    // Bytes 40 to 43 are the data chunk's size field; 0xFFFFFFFF claims far more than the 40 bytes
    // present, and all 40 are kept.
    cases[2].file[40] = cases[2].file[41] = cases[2].file[42] = cases[2].file[43] = 0xFF;
    for (const Case& c : cases) {
        WavInfo w;
        ASSERT_EQ(parse_wav(c.file.data(), c.file.size(), w), 0) << c.what;
        EXPECT_EQ(w.data_offset, 44u) << c.what;
        EXPECT_EQ(w.data_size, c.size) << c.what;
    }
}

// 24-bit and 32-bit integers and 32-bit floats, plain or in the extensible format, become
// 16-bit PCM in place: the samples' top 16 bits, floats scaled and clipped, and a header that
// says so, so the file reads the same when it is opened again.
TEST(WavFile, WideAndFloatSamplesBecome16BitPcm) {
    // Eight 16-bit values, both extremes among them, that every integer input carries in its top
    // 16 bits; with 2 channels they make 4 frames.
    const std::vector<int16_t> expected = {0, 1, -1, 32767, -32768, 12345, -12345, 256};
    // Writes each sample as bytes − 2 filler bytes (0x5A, 0x5B, …) and then the value,
    // little-endian, so the value is the top 16 bits and a converter that keeps any filler bits
    // gets other numbers. For bytes = 2 no filler is written.
    auto ints = [&](uint32_t bytes) {
        std::vector<uint8_t> d;
        for (int16_t v : expected) {
            for (uint32_t i = 0; i + 2 < bytes; ++i) d.push_back(uint8_t(0x5A + i));  // bits below the top 16
            put_u16(d, uint16_t(v));
        }
        return d;
    };
    std::vector<uint8_t> floats;
    // The float inputs are the expected values divided by 32767, with nudges that test rounding
    // and clipping: 1.5 and −1.4 sample units, and −2.0, twice full scale.
    for (float x : {0.0f, 1.5f / 32767, -1.4f / 32767, 1.0f, -2.0f, 12345.2f / 32767, -12345.2f / 32767, 256.0f / 32767}) {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        put_u32(floats, bits);
    }
    // What the floats must become: 1.5 rounds to 2, −1.4 to −1, and −2.0 clips to −32767, not
    // −32768.
    std::vector<int16_t> from_floats = expected;
    from_floats[1] = 2;
    from_floats[2] = -1;
    from_floats[4] = -32767;
    struct Case {
        const char* what;
        std::vector<uint8_t> fmt, data;
        std::vector<int16_t> samples;
    } cases[] = {
        {"24-bit", fmt_body(1, 2, 8000, 24), ints(3), expected},
        {"32-bit", fmt_body(1, 2, 8000, 32), ints(4), expected},
        {"float", fmt_body(3, 2, 8000, 32), floats, from_floats},
        {"extensible 24-bit", extensible(1, 2, 24, 24), ints(3), expected},
        {"extensible float", extensible(3, 2, 32, 32), floats, from_floats},
        {"extensible 16-bit", extensible(1, 2, 16, 16), ints(2), expected},
    };
    for (const Case& c : cases) {
        // A chunk on each side of data: conversion must find the samples through data_offset and
        // leave a file that still parses with them in place.
        auto file = riff({{"fmt ", c.fmt}, {"LIST", {1, 2}}, {"data", c.data}, {"junk", {3, 4}}});
        WavInfo w;
        ASSERT_EQ(parse_wav(file.data(), file.size(), w), 0) << c.what;
        // Set for every case here, the extensible 16-bit one included, though its samples already
        // have 16 bits.
        EXPECT_TRUE(w.needs_conversion) << c.what;
        convert_wav_to_pcm16(file, w);
        EXPECT_EQ(w.format.bits, 16) << c.what;
        // 2 channels × 2 bytes gives a block of 4, and 8000 frames a second × 4 gives 32000 bytes
        // a second.
        EXPECT_EQ(w.format.block_align, 4) << c.what;
        EXPECT_EQ(w.format.average_bytes, 32000u) << c.what;
        // 8 samples of 2 bytes: the data becomes 16 bytes whatever width it had before.
        ASSERT_EQ(w.data_size, c.samples.size() * 2) << c.what;
        std::vector<int16_t> got(c.samples.size());
        std::memcpy(got.data(), file.data() + w.data_offset, w.data_size);
        EXPECT_EQ(got, c.samples) << c.what;
        // Parsing the converted buffer again must find a plain 16-bit file that needs nothing
        // more, so the rewritten header matches the rewritten samples.
        WavInfo again;
        ASSERT_EQ(parse_wav(file.data(), file.size(), again), 0) << c.what;
        EXPECT_FALSE(again.needs_conversion) << c.what;
        EXPECT_EQ(again.format.bits, 16) << c.what;
        EXPECT_EQ(again.data_size, w.data_size) << c.what;
    }
}

// Each malformed file maps to one refusal code; several faults share a code, such as an empty file
// and a wrong RIFF tag (−10040).
TEST(WavFile, RefusesMalformedFilesWithTheirCodes) {
    auto good = riff({{"fmt ", fmt_body(1, 2, 8000, 16)}, {"data", std::vector<uint8_t>(40)}});
    // Returns a copy of f with bytes written over it from offset at; good stays unchanged for the
    // next case.
    auto with = [](std::vector<uint8_t> f, size_t at, std::vector<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), f.begin() + long(at));
        return f;
    };
    std::vector<uint8_t> short_fmt = fmt_body(1, 2, 8000, 16);
    short_fmt.resize(14);
    // Offset 4 is the RIFF size field; 0xFFFFFFFF claims more than the file holds.
    auto streaming_size = with(good, 4, {0xFF, 0xFF, 0xFF, 0xFF});
    // Offsets used below: 0 is the RIFF tag, 8 the WAVE tag, 16 the fmt chunk's size (240 bytes
    // claimed, past the end), and cutting at 40 leaves the data chunk header, begun at 36, half
    // there.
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
        {"compressed samples", riff({{"fmt ", fmt_body(2, 2, 8000, 4)}, {"data", {0, 0}}}), -10200},
        {"float samples of 64 bits", riff({{"fmt ", fmt_body(3, 2, 8000, 64)}, {"data", {0, 0}}}), -10200},
        {"integers of 5 bytes", riff({{"fmt ", fmt_body(1, 2, 8000, 40)}, {"data", {0, 0}}}), -10200},
        {"24 bits in a block of 4", riff({{"fmt ", fmt_body(1, 1, 8000, 24, 4)}, {"data", {0, 0}}}), -10200},
        {"extensible of another kind", riff({{"fmt ", extensible(2, 1, 16, 16)}, {"data", {0, 0}}}), -10200},
        {"extensible without its GUID", riff({{"fmt ", fmt_body(0xFFFE, 1, 8000, 16)}, {"data", {0, 0}}}), -10200},
        {"block align 0", riff({{"fmt ", fmt_body(1, 2, 8000, 16, 0)}, {"data", {0, 0}}}), -10200},
        {"rate 0", riff({{"fmt ", fmt_body(1, 2, 0, 16)}, {"data", {0, 0}}}), -10200},
        {"no data chunk", riff({{"fmt ", fmt_body(1, 2, 8000, 16)}}), -10070},
        {"fmt past the end", with(good, 16, {0xF0, 0, 0, 0}), -10060},
        {"truncated in a chunk header", std::vector<uint8_t>(good.begin(), good.begin() + 40), -10070},
    };
    // Only the return code is checked, not what the reader leaves in w on failure.
    for (const Case& c : cases) {
        WavInfo w;
        EXPECT_EQ(parse_wav(c.file.data(), c.file.size(), w), c.code) << c.what;
    }
    // A RIFF size larger than the file, as streaming writers leave it, is not an error.
    WavInfo w;
    EXPECT_EQ(parse_wav(streaming_size.data(), streaming_size.size(), w), 0);
}

}  // namespace
}  // namespace wav_test
}  // namespace vantox::test
