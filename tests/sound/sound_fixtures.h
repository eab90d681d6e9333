#pragma once
// Sound files made at test time: PCM WAVs sample by sample, well formed or not, and Ogg
// Vorbis streams through the builder's encoder.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "builder/sound_files.h"

namespace vantox::test {

inline void put_u32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
inline void put_u16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void put_tag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// A "fmt " chunk body of 16 bytes.
inline std::vector<uint8_t> fmt_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                     int block_align = -1) {
    std::vector<uint8_t> f;
    uint16_t align = block_align < 0 ? uint16_t(channels * bits / 8) : uint16_t(block_align);
    put_u16(f, tag);
    put_u16(f, channels);
    put_u32(f, rate);
    put_u32(f, rate * align);
    put_u16(f, align);
    put_u16(f, bits);
    return f;
}

// A "fmt " chunk body of the extensible format (40 bytes) whose sub-format is `kind` (1 PCM,
// 3 float), 8000 Hz.
inline std::vector<uint8_t> extensible(uint16_t kind, uint16_t channels, uint16_t container_bits, uint16_t valid_bits) {
    std::vector<uint8_t> f = fmt_body(0xFFFE, channels, 8000, container_bits);
    put_u16(f, 22);
    put_u16(f, valid_bits);
    put_u32(f, channels == 1 ? 4 : 3);  // speaker positions
    put_u16(f, kind);
    const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    f.insert(f.end(), tail, tail + 14);
    return f;
}

// RIFF WAVE from chunks given as (tag, body); sizes as the bodies are, padded to even.
inline std::vector<uint8_t> riff(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> body;
    put_tag(body, "WAVE");
    for (const auto& [tag, data] : chunks) {
        put_tag(body, tag.c_str());
        put_u32(body, uint32_t(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        if (data.size() & 1) body.push_back(0);
    }
    std::vector<uint8_t> out;
    put_tag(out, "RIFF");
    put_u32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// 16-bit PCM: sample(frame, channel).
inline std::vector<uint8_t> pcm16(uint32_t frames, uint16_t channels, const std::function<int16_t(uint32_t, int)>& sample) {
    std::vector<uint8_t> d;
    for (uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) put_u16(d, uint16_t(sample(f, c)));
    return d;
}

inline std::vector<uint8_t> wav16(uint32_t rate, uint16_t channels, uint32_t frames,
                                  const std::function<int16_t(uint32_t, int)>& sample) {
    return riff({{"fmt ", fmt_body(1, channels, rate, 16)}, {"data", pcm16(frames, channels, sample)}});
}

// The frame number in the left channel (mod 32768), its negation in the right.
inline int16_t ramp(uint32_t f, int c) { return c == 0 ? int16_t(f & 0x7FFF) : int16_t(-int32_t(f & 0x7FFF)); }

// Ogg Vorbis of a 440 Hz tone, one logical stream, from the builder's encoder.
inline std::vector<uint8_t> ogg_sine(uint32_t rate, int channels, uint32_t frames, int serial = 1) {
    return builder::ogg_of_pcm(rate, channels, builder::notes_pcm(rate, channels, frames * 1000 / rate, {440}), serial);
}

}  // namespace vantox::test
