#pragma once
// The state of the movies over window 0: the movie the movie commands play, the Flash movie, and
// the early load of the movie decoder.

#include <cstdint>
#include <memory>
#include <string>

#include "base/owned_thread.h"

namespace vantox {

class MoviePlayer;
struct MoviePlayerDeleter {
    void operator()(MoviePlayer* p) const;
};

struct MovieStats {
    int64_t frames_decoded = 0, frames_shown = 0, frames_dropped = 0;
    int64_t audio_frames = 0;  // sound frames (stereo pairs) decoded
    uint32_t audio_rate = 0;
};

// The one movie of window 0 (movies/movie.h).
struct MovieState {
    std::string file_name;  // lower case, '\' separators; empty when none is set
    uint8_t playing = 0;
    uint32_t mci_open = 0;  // the MCI player's movie is open (kept after its end)
    int32_t x = 0, y = 0, width = 0, height = 0;  // base coordinates of window 0
    int32_t volume = 256;
    std::unique_ptr<MoviePlayer, MoviePlayerDeleter> player;
    // Where frames go in window 0's client area.
    int32_t shown_x = 0, shown_y = 0, shown_width = 0, shown_height = 0;
    uint8_t end_posted = 0;
    MovieStats last_stats;  // of the player last released
};

// The Flash movie over window 0 (movies/flash.h).
struct FlashState {
    uint8_t window = 0;  // the child window exists
    uint8_t active = 0;
    int32_t total_frames = 0;
    int32_t stored_value = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;  // client pixels of window 0, kept across close
    std::string file_name;
    int32_t use_count = 0;  // controls created and not yet released
    uint32_t player_tried = 0;  // the player was looked for (once)
    bool player_loaded = false;
};

struct MoviesState {
    MovieState movie;
    FlashState flash;
    // The movie decoder's early load (movies/movie.h, preload_movie_decoder): started at most once.
    uint8_t decoder_preload_started = 0;
    OwnedThread decoder_preload;
};

}  // namespace vantox
