/*
 * Reads RIFF WAVE files that are already in memory. parse_wav walks the chunks and fills a WavInfo
 * with the format, the byte offsets of the "fmt " body and the samples, the data size, and whether
 * the samples must be converted. convert_wav_to_pcm16 then uses those offsets to rewrite float or
 * 3- and 4-byte samples as 16-bit PCM in place, and it patches the header fields to match.
 * silent_wav_file builds the engine's built-in silent file.
 */
#include "sound/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantox {

namespace {

// Little-endian reads and writes, as RIFF stores every field.
uint32_t u32_at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put16_at(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32_at(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

constexpr uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;
// The tail of the sub-format GUID of the extensible format, after its first two bytes.
constexpr uint8_t kSubFormatTail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// Which samples a format chunk describes: 0, or -10200 for a kind not read.
int read_sample_kind(const uint8_t* f, uint64_t size, WavInfo& out) {
    const SoundFormat& fmt = out.format;
    uint16_t tag = fmt.format_tag;
    // An extensible format needs a body of at least 40 bytes, and its real tag is the first two
    // bytes of the sub-format at offset 24.
    if (tag == kTagExtensible) {
        if (size < 40 || std::memcmp(f + 26, kSubFormatTail, sizeof kSubFormatTail) != 0) return -10200;
        tag = u16_at(f + 24);
    }
    if (tag != kTagPcm && tag != kTagFloat) return -10200;
    if (fmt.block_align == 0 || fmt.sample_rate == 0 || fmt.channels == 0) return -10200;
    // Bits round up to whole bytes: 24 bits give 3, and 12 bits give 2.
    const uint32_t container = (uint32_t(fmt.bits) + 7) / 8;
    out.is_float = tag == kTagFloat;
    if (out.is_float) {
        if (fmt.bits != 32) return -10200;
    } else if (container <= 2 && tag == kTagPcm && fmt.format_tag == kTagPcm) {
        // 8 and 16 bits play as they are; the device judges them.
        return 0;
    } else if (container < 1 || container > 4) {
        return -10200;
    }
    // Conversion steps through each frame one container at a time, so the frames must be packed
    // exactly: 24-bit stereo needs a block_align of 6.
    if (uint32_t(fmt.block_align) != container * fmt.channels) return -10200;
    out.needs_conversion = true;
    return 0;
}


}  // namespace

int parse_wav(const uint8_t* data, size_t size, WavInfo& out) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0) return -10040;
    if (std::memcmp(data + 8, "WAVE", 4) != 0) return -10050;
    // Writers that stream leave the RIFF size wrong; the chunks themselves must fit the file.
    uint64_t end = std::min<uint64_t>(size, uint64_t(u32_at(data + 4)) + 8);
    uint64_t pos = 12;
    bool have_format = false, first = true;
    // end can be below size when the RIFF size field is small, which stops the walk early.
    while (pos + 8 <= end) {
        const uint8_t* chunk = data + pos;
        uint64_t chunk_size = u32_at(chunk + 4);
        uint64_t body = pos + 8;
        // Checked against the real size rather than end, so a chunk can still be whole when the
        // RIFF size is wrong.
        bool whole = body + chunk_size <= size;
        if (first && std::memcmp(chunk, "fmt ", 4) != 0) return -10060;
        first = false;
        // Only the first "fmt " chunk is read; any later one is skipped like an unknown chunk.
        if (!have_format && std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!whole) return -10060;
            if (chunk_size < 16) return -10090;
            const uint8_t* f = data + body;
            SoundFormat& fmt = out.format;
            fmt.format_tag = u16_at(f);
            fmt.channels = u16_at(f + 2);
            fmt.sample_rate = u32_at(f + 4);
            fmt.average_bytes = u32_at(f + 8);
            fmt.block_align = u16_at(f + 12);
            fmt.bits = u16_at(f + 14);
            fmt.extra_size = 0;
            out.format_offset = body;
            if (int err = read_sample_kind(f, chunk_size, out); err < 0) return err;
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return -10070;
            // A file cut short in its samples plays the whole frames it still has.
            if (!whole) chunk_size = (size - body) / out.format.block_align * out.format.block_align;
            // In a cut-short file with block_align 4 and 10 bytes left, the data size becomes 8.
            out.data_offset = body;
            out.data_size = uint32_t(chunk_size);
            return 0;
        }
        // Chunk bodies are padded to an even length: a size of 7 puts the next header at body + 8.
        pos = body + chunk_size + (chunk_size & 1);
    }
    // first is still true when no chunk header fitted at all.
    return first ? -10060 : -10070;
}

void convert_wav_to_pcm16(std::vector<uint8_t>& file, WavInfo& info) {
    if (!info.needs_conversion) return;
    SoundFormat& fmt = info.format;
    const uint32_t container = fmt.block_align / fmt.channels;
    // Whole frames only: data_size 600, block_align 6 and 2 channels give 100 frames, so 200
    // samples.
    const uint64_t samples = uint64_t(info.data_size) / fmt.block_align * fmt.channels;
    const uint8_t* in = file.data() + info.data_offset;
    uint8_t* out = file.data() + info.data_offset;
    // Each sample shrinks or keeps its size, so writing behind the reading is safe.
    for (uint64_t i = 0; i < samples; ++i, in += container, out += 2) {
        int32_t v;
        if (info.is_float) {
            float x;
            std::memcpy(&x, in, 4);
            // NaN becomes 0, and anything outside ±1 is clamped; 0.5 × 32767 = 16383.5 rounds to
            // 16384.
            v = std::isnan(x) ? 0 : int32_t(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
        } else if (container == 1) {
            // 8-bit samples are unsigned around 128: 0 maps to -32768 and 255 to 32512.
            v = (int32_t(in[0]) - 128) * 256;
        } else {
            // Integer samples are left-aligned in their bytes: the top two bytes are the 16 bits.
            v = int16_t(uint16_t(in[container - 2] | in[container - 1] << 8));
        }
        put16_at(out, uint16_t(int16_t(v)));
    }
    fmt.format_tag = kTagPcm;
    fmt.bits = 16;
    fmt.block_align = uint16_t(fmt.channels * 2);
    fmt.average_bytes = fmt.sample_rate * fmt.block_align;
    info.data_size = uint32_t(samples * 2);
    info.needs_conversion = info.is_float = false;
    uint8_t* f = file.data() + info.format_offset;
    // Channels and sample rate stay where they are; the chunk's size field is left as it was.
    put16_at(f, kTagPcm);
    put32_at(f + 8, fmt.average_bytes);
    put16_at(f + 12, fmt.block_align);
    put16_at(f + 14, fmt.bits);
    // The data chunk's size field sits in the 4 bytes just before the samples.
    put32_at(file.data() + info.data_offset - 4, info.data_size);
    // Everything after the converted samples, trailing chunks included, is dropped.
    file.resize(size_t(info.data_offset + info.data_size));
}

std::vector<uint8_t> silent_wav_file() {
    // The 58 bytes of header plus 1872 bytes of data make 1930; the RIFF size is 1930 − 8 = 1922.
    std::vector<uint8_t> f(1930, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        f[at] = uint8_t(v);
        f[at + 1] = uint8_t(v >> 8);
    };
    std::memcpy(&f[0], "RIFF", 4);
    put32(4, 1922);
    std::memcpy(&f[8], "WAVE", 4);
    std::memcpy(&f[12], "fmt ", 4);
    // An 18-byte format body, ending with a zero extra size at 36, so the "fact" chunk starts at
    // 38.
    put32(16, 18);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 44100 * 4);  // bytes per second
    put16(32, 4);
    put16(34, 16);
    put16(36, 0);
    std::memcpy(&f[38], "fact", 4);
    put32(42, 4);
    // The frame count: 1872 bytes over 4 bytes per frame give 468.
    put32(46, 468);
    std::memcpy(&f[50], "data", 4);
    put32(54, 1872);
    return f;
}

}  // namespace vantox
