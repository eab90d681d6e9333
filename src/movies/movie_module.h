#pragma once
// The movie decoder as a module (libvantox_movie.so): the program loads FFmpeg and its hundred
// libraries only for movies (its demuxer library and forty more only for a movie other than an
// MPEG-1 program stream), through the platform's loader, while tests and tools link the
// decoder directly. The module is movie_decoder.cpp with its symbols hidden and this table as
// its one entry; the program's MovieDecoder hands each call to it.
#include <cstdint>
#include <string>
#include <vector>

#include "movies/movie_decoder.h"

namespace vantox {

struct MovieModuleApi {
    // Changes whenever this table or the types it passes change.
    static constexpr int32_t kVersion = 3;
    int32_t version = kVersion;
    void* (*create)();
    void (*destroy)(void* decoder);
    bool (*open)(void* decoder, std::vector<uint8_t>* data, const MovieDecoderOptions* options, std::string* error);
    int32_t (*next)(void* decoder, MovieFrame* frame, std::vector<int16_t>* samples, int32_t want);
    bool (*has_video)(const void* decoder);
    bool (*has_audio)(const void* decoder);
    uint32_t (*audio_rate)(const void* decoder);
    int32_t (*width)(const void* decoder);
    int32_t (*height)(const void* decoder);
    int32_t (*source_width)(const void* decoder);
    int32_t (*source_height)(const void* decoder);
    const std::string* (*fault_text)(const void* decoder);
    const std::string* (*notes)(const void* decoder);
    void (*warm_up)();
};

using MovieModuleEntryFn = const MovieModuleApi* (*)();
inline constexpr const char* kMovieModuleEntry = "vantox_movie_module";
inline constexpr const char* kMovieModuleFile = "libvantox_movie.so";

}  // namespace vantox
