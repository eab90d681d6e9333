#include "sound/wav_file.h"

#include <cstring>


namespace vantox {

namespace {

uint32_t u32_at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

int parse_wav(const uint8_t* data, size_t size, WavInfo& out) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0) return -10040;
    if (std::memcmp(data + 8, "WAVE", 4) != 0) return -10050;
    // Writers that stream leave the RIFF size wrong; the chunks themselves must fit the file.
    uint64_t end = std::min<uint64_t>(size, uint64_t(u32_at(data + 4)) + 8);
    uint64_t pos = 12;
    bool have_format = false, first = true;
    while (pos + 8 <= end) {
        const uint8_t* chunk = data + pos;
        uint64_t chunk_size = u32_at(chunk + 4);
        uint64_t body = pos + 8;
        bool whole = body + chunk_size <= size;
        if (first && std::memcmp(chunk, "fmt ", 4) != 0) return -10060;
        first = false;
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
            if (fmt.format_tag != 1 || fmt.block_align == 0 || fmt.sample_rate == 0) return -10200;
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!whole) return -10070;
            out.data_offset = body;
            out.data_size = uint32_t(chunk_size);
            return 0;
        }
        pos = body + chunk_size + (chunk_size & 1);
    }
    return first ? -10060 : -10070;
}

std::vector<uint8_t> silent_wav_file() {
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
    put32(46, 468);
    std::memcpy(&f[50], "data", 4);
    put32(54, 1872);
    return f;
}

}  // namespace vantox
