// Writes seed files for the sound fuzz targets: sound_seeds WAV-FOLDER OGG-FOLDER. The WAVs
// are silence and small PCM files in each sample format; the Ogg is a short tune from the
// builder's encoder.
#include <cstdio>
#include <string>
#include <vector>

#include "builder/sound_files.h"

namespace {

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sound_seeds WAV-FOLDER OGG-FOLDER\n");
        return 2;
    }
    std::string wav = argv[1], ogg = argv[2];
    using namespace vantox::builder;
    save(wav + "/silent.wav", vantox::builder::wav_of_pcm(44100, 2, 16, std::vector<int16_t>(936)));
    save(wav + "/tone16s.wav", wav_of_pcm(8000, 2, 16, notes_pcm(8000, 2, 50, {440, 0})));
    save(wav + "/tone8m.wav", wav_of_pcm(11025, 1, 8, notes_pcm(11025, 1, 30, {880})));
    save(ogg + "/tone.ogg", ogg_of_pcm(8000, 2, notes_pcm(8000, 2, 200, {440, 660})));
    return 0;
}
