#pragma once
// RIFF WAVE files as the sound streams read them, checked chunk by chunk: PCM, and the
// 24-bit, 32-bit and floating-point samples of sound libraries, which are made 16-bit PCM.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/state.h"

namespace vantox {

struct WavInfo {
    SoundFormat format;  // format_tag 1 for every kind of sample read
    uint64_t format_offset = 0;  // of the "fmt " chunk's body
    uint64_t data_offset = 0;  // of the first sample, from the file's start
    uint32_t data_size = 0;
    // The samples are to be made 16-bit (convert_wav_to_pcm16): floating point, or integers of
    // 3 or 4 bytes.
    bool needs_conversion = false;
    bool is_float = false;
};

// 0, or the stream's error code: -10040 not RIFF, -10050 not WAVE, -10060 the first chunk is
// not a whole "fmt " chunk, -10070 no "data" chunk after the format (one that runs past the end
// of the file is cut to the whole frames there), -10090 a format chunk too short for the sample size, -10200 samples
// of a kind not read (compressed, of a size not read, or a format without block alignment or
// rate).
int parse_wav(const uint8_t* data, size_t size, WavInfo& out);

// Rewrites the samples of a file that needs conversion as 16-bit PCM in place, and its format
// and data size to match, so the file reads as 16-bit PCM from then on.
void convert_wav_to_pcm16(std::vector<uint8_t>& file, WavInfo& info);

// The engine's built-in sound: 1872 bytes of silence, 44.1 kHz stereo 16-bit, in 1930 bytes.
std::vector<uint8_t> silent_wav_file();

}  // namespace vantox
