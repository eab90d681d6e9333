// The movie decoder's early load (movies/movie.h), owned by the movie state: its one thread is
// started here and joined when the state goes. Loaded beside the start, FFmpeg's libraries held
// the loader's lock while the start loaded SDL and Qt's plugins, and took one of the processor's
// cores from it: the start gained nothing over a load of its own (bench/README.md). So the load
// waits for the first frame, and then does FFmpeg's first-time work, which would otherwise fall
// on the first movie's open and picture.

#include "base/sjis.h"
#include "core/engine.h"
#include "movies/movie.h"
#include "movies/movie_decoder.h"

namespace vantox {

void preload_movie_decoder(Engine& e) {
    MoviesState& m = e.movies;
    if (m.decoder_preload_started || !MovieDecoder::is_module()) return;
    m.decoder_preload_started = 1;
    // Opened before the load starts, so that no thread loads a conversion module during it
    // (movies/movie_decoder_module.cpp says why).
    open_code_page_converters();
    // A load cannot be cut short; it ends by itself, and the stop waits for it.
    m.decoder_preload.start([] { MovieDecoder::load(); });
}

void preload_movie_decoder_after_first_frame(Engine& e) {
    if (e.script.movie_command_loaded) preload_movie_decoder(e);
}

}  // namespace vantox
