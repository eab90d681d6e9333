#pragma once
// Movies in window 0: the script commands that name, play, stop and query the movie, the
// frame tick's part (showing the frame due and noticing the end), and the end notification.
// Either player setting plays through the one FFmpeg player; the setting picks the rules of
// the rectangle, the volume and the end.

#include <cstdint>

#include "script/command_handler.h"

namespace vantox {

struct Engine;

// The end notification's code for each player.
inline constexpr int32_t kMovieNotifyDirectShow = 0x8001;
inline constexpr int32_t kMovieNotifyMciSuccessful = 1;

struct MovieRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// The movie rectangle (base coordinates) in window 0's client area, by the player setting.
MovieRect map_movie_rect(const Engine& e, bool directshow);
// The sound level 0..256 as the player's volume in hundredths of a decibel.
int32_t movie_volume_millibels(bool directshow, int32_t volume);
// MCI's own volume scale, 0..1000 for 0..256.
int32_t movie_volume_mci(int32_t volume);

VANTOX_COMMAND_HANDLER("movie", cmd_movie);
VANTOX_COMMAND_HANDLER("moviestop", cmd_movie_stop);
VANTOX_COMMAND_HANDLER("movieinfo", cmd_movie_info);

// The frame tick: shows the frame due, posts the end notification once the movie has played
// out, and says whether the movie holds window 0 (composing and presenting wait meanwhile).
bool update_movie(Engine& e);
// The frame limiter's sleep: while a movie plays, each picture that comes due meanwhile is
// shown at once, as a video renderer shows it at its own time, and the rest is slept. A movie
// that has shown no picture yet is waited for up to first_wait_ms in all, until its first
// picture shows: the tick that opened it has mostly run past its period, and that picture
// would otherwise wait for the next tick, behind the window's first paint.
void sleep_showing_movie(Engine& e, uint32_t ms, uint32_t first_wait_ms = 0);
// The end notification, from the window messages.
void on_movie_notify(Engine& e, int32_t code);
// The stop request: the movie holds where it is, its objects kept. Stopped, a movie played
// through the DirectShow setting no longer holds window 0; an MCI movie holds it while it
// stays open, as the frame tick keeps showing it.
void stop_movie(Engine& e);
// Ends the decode thread and releases the player (window 0 closing, shutdown).
void release_movie(Engine& e);

// The movie decoder's early load. Where the decoder is a module of its own, FFmpeg's hundred
// libraries take long to load next to the rest of the start-up, so the program loads them on a
// thread of the movie state's once its first frame is shown, when a script loaded so far plays
// movies; a movie asked for before then starts the load itself and waits for it. Elsewhere, and
// after the first call, nothing.
void preload_movie_decoder(Engine& e);
// The frame step after the first frame is shown: the early load, for games whose scripts play
// movies.
void preload_movie_decoder_after_first_frame(Engine& e);

}  // namespace vantox
