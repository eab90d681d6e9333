// The movie module's entry (movie_module.h): built into libvantox_movie.so only.
#include "movies/movie_module.h"

namespace vantox {
namespace {

// Each handle passed in is the MovieDecoder that the table's create made, so the cast gets that
// decoder back.
MovieDecoder& of(void* d) { return *static_cast<MovieDecoder*>(d); }
// The query entries take const void*, so they get a const decoder through this overload.
const MovieDecoder& of(const void* d) { return *static_cast<const MovieDecoder*>(d); }

// Filled in by position, so its entries must follow MovieModuleApi's member order; version comes
// first, and the program rejects any other kVersion.
const MovieModuleApi kApi = {
    MovieModuleApi::kVersion,
    [] { return static_cast<void*>(new MovieDecoder); },
    [](void* d) { delete static_cast<MovieDecoder*>(d); },
    [](void* d, std::vector<uint8_t>* data, const MovieDecoderOptions* options, std::string* error) {
        // The caller's vector is moved into the decoder and is left empty.
        return of(d).open(std::move(*data), *options, *error);
    },
    [](void* d, MovieFrame* frame, std::vector<int16_t>* samples, int32_t want) {
        // Result crosses as int32_t (end 0, video 1, audio 2, wait 3, fault -1); the program casts
        // it back.
        return int32_t(of(d).next(*frame, *samples, want));
    },
    [](const void* d) { return of(d).has_video(); },
    [](const void* d) { return of(d).has_audio(); },
    [](const void* d) { return of(d).audio_rate(); },
    [](const void* d) { return of(d).width(); },
    [](const void* d) { return of(d).height(); },
    [](const void* d) { return of(d).source_width(); },
    [](const void* d) { return of(d).source_height(); },
    [](const void* d) { return &of(d).fault_text(); },
    [](const void* d) { return &of(d).notes(); },
    [] { MovieDecoder::warm_up(); },
};

}  // namespace
}  // namespace vantox

// extern "C" keeps the name unmangled, so the loader finds it by kMovieModuleEntry; default
// visibility exports it.
extern "C" __attribute__((visibility("default"))) const vantox::MovieModuleApi* vantox_movie_module() {
    // kApi has static storage, so this pointer stays valid while the module is loaded.
    return &vantox::kApi;
}
