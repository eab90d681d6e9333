// The program's MovieDecoder: every call goes to the decoder in libvantox_movie.so, loaded once
// for the process (movies/movie_module.h): early, on the movie state's thread (movies/movie.h),
// or at the first movie opened. Built into the program only.
//
// The module loads on another thread while the GUI thread runs, and dlopen holds the loader's
// lock while it runs the constructors of FFmpeg's libraries. A constructor that waited for a
// lock which the GUI thread holds while the GUI thread itself waits for the loader's lock would
// hang both. The one such place known in this program was glibc's iconv_open, which loads a
// conversion module under its conversion lock: the code page converters (base/sjis.cpp) are
// opened before the early load starts and kept (movies/movie_preload.cpp), so no thread loads a
// conversion module during it.
// Qt's plugins and SDL's libraries are loaded with no such lock held: they only wait.
#include <string>

#include "platform/module_loader.h"
#include "movies/movie_module.h"

namespace vantox {

namespace {

const MovieModuleApi* load_module(std::string& error) {
    auto entry = reinterpret_cast<MovieModuleEntryFn>(
        load_module_entry(kMovieModuleFile, "", kMovieModuleEntry, error));
    if (!entry) return nullptr;
    const MovieModuleApi* api = entry();
    if (!api || api->version != MovieModuleApi::kVersion) {
        error = "the movie decoder module does not match the program";
        return nullptr;
    }
    return api;
}

// The module, loaded by the first caller; one that comes during the load waits for it (a
// function's static is initialised once, other threads waiting). Never destroyed: the module
// stays loaded for the process's life, as the loader keeps it.
const MovieModuleApi* module_api(std::string& error) {
    struct Loaded {
        const MovieModuleApi* api = nullptr;
        std::string error;
    };
    static const Loaded& loaded = *new Loaded([] {
        Loaded l;
        l.api = load_module(l.error);
        return l;
    }());
    error = loaded.error;
    return loaded.api;
}

}  // namespace

bool MovieDecoder::is_module() { return true; }

// The movie state's early load runs this (movies/movie.h): the warm-up loads the module first.
void MovieDecoder::load() { warm_up(); }

void MovieDecoder::warm_up() {
    std::string error;
    if (const MovieModuleApi* api = module_api(error)) api->warm_up();
}

struct MovieDecoder::Impl {
    const MovieModuleApi* api = nullptr;
    void* decoder = nullptr;
    std::string fault;
    ~Impl() {
        if (decoder) api->destroy(decoder);
    }
};

MovieDecoder::MovieDecoder() : impl_(std::make_unique<Impl>()) {}
MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::open(std::vector<uint8_t> data, const MovieDecoderOptions& options, std::string& error) {
    Impl& d = *impl_;
    if (!d.decoder) {
        // A load in progress on the early load's thread is waited for.
        std::string why;
        d.api = module_api(why);
        if (!d.api) {
            error = "the movie decoder cannot be loaded: " + why;
            return false;
        }
        d.decoder = d.api->create();
    }
    return d.api->open(d.decoder, &data, &options, &error);
}

MovieDecoder::Result MovieDecoder::next(MovieFrame& frame, std::vector<int16_t>& samples, int want) {
    return impl_->decoder ? Result(impl_->api->next(impl_->decoder, &frame, &samples, want)) : end;
}

bool MovieDecoder::has_video() const { return impl_->decoder && impl_->api->has_video(impl_->decoder); }
bool MovieDecoder::has_audio() const { return impl_->decoder && impl_->api->has_audio(impl_->decoder); }
uint32_t MovieDecoder::audio_rate() const { return impl_->decoder ? impl_->api->audio_rate(impl_->decoder) : 0; }
int32_t MovieDecoder::width() const { return impl_->decoder ? impl_->api->width(impl_->decoder) : 0; }
int32_t MovieDecoder::height() const { return impl_->decoder ? impl_->api->height(impl_->decoder) : 0; }
int32_t MovieDecoder::source_width() const { return impl_->decoder ? impl_->api->source_width(impl_->decoder) : 0; }
int32_t MovieDecoder::source_height() const {
    return impl_->decoder ? impl_->api->source_height(impl_->decoder) : 0;
}
const std::string& MovieDecoder::fault_text() const {
    return impl_->decoder ? *impl_->api->fault_text(impl_->decoder) : impl_->fault;
}
const std::string& MovieDecoder::notes() const {
    return impl_->decoder ? *impl_->api->notes(impl_->decoder) : impl_->fault;
}

}  // namespace vantox
