#pragma once
// RIFF WAVE files as the sound streams read them: PCM only, checked chunk by chunk.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/state.h"

namespace vantox {

struct WavInfo {
    SoundFormat format;
    uint64_t data_offset = 0;  // of the first sample, from the file's start
    uint32_t data_size = 0;
};

// 0, or the stream's error code: -10040 not RIFF, -10050 not WAVE, -10060 the first chunk is
// not a whole "fmt " chunk, -10070 no whole "data" chunk (a chunk that runs past the end of the
// file counts as missing), -10090 a format chunk too short for the sample size, -10200 not PCM
// or a format without block alignment or rate.
int parse_wav(const uint8_t* data, size_t size, WavInfo& out);

// The engine's built-in sound: 1872 bytes of silence, 44.1 kHz stereo 16-bit, in 1930 bytes.
std::vector<uint8_t> silent_wav_file();

}  // namespace vantox
