#pragma once
// Sound files made by the build: PCM WAV and Ogg Vorbis (libvorbis's encoder) of tunes given
// as notes, so games and tests need no recorded sound.
//
//     [sounds]
//     # NAME = FORMAT RATE CHANNELS NOTE-MS HZ HZ ...   (0 Hz is a rest)
//     music.ogg = ogg 44100 2 250 523 659 784 659
//     click.wav = wav16 22050 1 30 2000
//
// FORMAT is wav8, wav16 or ogg. Each note is a sine with short soft edges, so a tune that loops
// joins without a click.

#include <cstdint>
#include <string>
#include <vector>

#include "builder/game_source.h"

namespace vantox::builder {

// Interleaved 16-bit samples of the notes at half amplitude.
std::vector<int16_t> notes_pcm(uint32_t rate, int channels, uint32_t note_ms, const std::vector<uint32_t>& hz);
// A PCM WAV of the samples, 16-bit or (bits 8) reduced to unsigned 8-bit.
std::vector<uint8_t> wav_of_pcm(uint32_t rate, int channels, int bits, const std::vector<int16_t>& pcm);
// One logical Ogg Vorbis stream of the samples (serial numbers tell streams apart when
// files are chained); empty when the encoder refuses the rate or channels.
std::vector<uint8_t> ogg_of_pcm(uint32_t rate, int channels, const std::vector<int16_t>& pcm, int serial = 1);

bool build_sounds_section(const SourceSection& s, BuildOutput& out, std::string& error);

}  // namespace vantox::builder
