// The movie commands and the movie's part of the frame tick and the window messages. They run
// on the thread that ticks; the player's own thread only decodes.

#include <algorithm>
#include <cmath>

#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/log.h"
#include "display/present.h"
#include "files/loader.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "script/args.h"
#include "script/command_list.h"
#include "script/machine_commands.h"
#include "script/variables.h"
#include "movies/movie.h"
#include "movies/movie_player.h"
#include "sound/sound.h"
#include "windows/state.h"

namespace vantox {

// Deletes through the complete MoviePlayer type from movies/movie_player.h, which the unique_ptr
// in MovieState needs when it resets.
void MoviePlayerDeleter::operator()(MoviePlayer* p) const { delete p; }

namespace {

// A normalised file name longer than this is reported as missing by cmd_movie, as if the search
// had failed.
constexpr size_t kMaxMovieName = 260;

// The setting picks between two behaviours: the notify code posted, play_movie's return on
// failure, what update_movie reports, and whether stopping frees the window.
bool directshow(const Engine& e) { return e.core.settings.movie_backend_directshow != 0; }

// Both sizes stay 0 when window 0 has no record; scale then divides by 1.
void base_size(const Engine& e, int64_t& w, int64_t& h) {
    w = h = 0;
    if (const auto& r = e.windows.window_records[0]) {
        w = r->base_width;
        h = r->base_height;
    }
}

// Computes v * to / from, with a zero divisor taken as 1. Example: v=100, to=1280, from=640 gives
// 200.
int32_t scale(int64_t v, int64_t to, int64_t from) { return int32_t(v * to / (from == 0 ? 1 : from)); }

// end_posted is set even with no window system, so update_movie still posts at most once per
// movie.
void post_movie_notify(Engine& e) {
    MovieState& m = e.movies.movie;
    m.end_posted = 1;
    if (WindowSystem* ws = e.platform.windows) {
        WindowEvent ev;
        ev.kind = WindowEventKind::movie_notify;
        ev.window = 0;
        ev.code = directshow(e) ? kMovieNotifyDirectShow : kMovieNotifyMciSuccessful;
        ws->post_event(std::move(ev));
    }
}

void let_go_of_window(Engine& e) { e.display.movie_holds_window = 0; }

// Under MCI an empty name is not rejected here; it fails at load_file and takes the failure path
// below.
int play_movie(Engine& e) {
    MovieState& m = e.movies.movie;
    const bool ds = directshow(e);
    if (m.file_name.empty() && ds) {
        report_script_error(e, kErrNoMovieName, 0);
        return -1;
    }
    // The previous player is released before anything can fail, so a failed play leaves no player
    // at all.
    release_movie(e);
    MovieRect r = map_movie_rect(e, ds);
    std::string error;
    FileLoadRecord file;
    if (r.width <= 0 || r.height <= 0) {
        error = "empty rectangle";
    } else if (load_file(e, file, m.file_name, 0, 1) != 0) {
        error = "the file cannot be read";
    } else {
        auto player = std::unique_ptr<MoviePlayer, MoviePlayerDeleter>(
            new MoviePlayer(e.sound.device_open ? e.platform.audio : nullptr, *e.platform.clock));
        // A first movie before the early load starts it: its thread loads the decoder while this
        // one waits, then does FFmpeg's first-time work beside this open, on the other core.
        preload_movie_decoder(e);
        // If open fails, the player is destroyed at the end of this block and m.player stays
        // empty.
        if (player->open(std::move(file.data), r.width, r.height, error)) {
            player->set_volume(movie_volume_millibels(ds, m.volume));
            player->play();
            m.player = std::move(player);
        }
    }
    // DirectShow returns -1 after a failure and MCI returns 0; both post the end notify.
    if (!m.player) {
        // The script sees the movie end at once: reported, never left playing for ever.
        report_script_error_fmt(e, kErrMovieFailed, 0, {m.file_name, error});
        m.playing = 0;
        post_movie_notify(e);
        return ds ? -1 : 0;
    }
    // show_due_picture blits every frame into this rectangle.
    m.shown_x = r.x;
    m.shown_y = r.y;
    m.shown_width = r.width;
    m.shown_height = r.height;
    m.end_posted = 0;
    m.playing = 1;
    // update_movie reports an MCI movie as active through this flag rather than through playing.
    m.mci_open = ds ? 0 : 1;
    e.display.movie_holds_window = 1;
    return 0;
}

}  // namespace

// In output mode 2 outside DirectShow, the base size is fitted to the target and centred. Example:
// a 640x480 base on a 1920x1080 target gives 1440x1080 at left 240, so x=100 maps to 240 + 225 =
// 465.
MovieRect map_movie_rect(const Engine& e, bool ds) {
    const MovieState& m = e.movies.movie;
    const DisplayState& d = e.display;
    int64_t bw = 0, bh = 0;
    base_size(e, bw, bh);
    int64_t left = d.frame_origin_x, top = d.frame_origin_y, aw = d.output_width, ah = d.output_height;
    if (!ds && d.output_mode == 2) {
        int64_t w = bw == 0 ? 1 : bw;
        int64_t tw = d.target_width, th = d.target_height;
        if (th > tw * bh / w) {
            aw = tw;
            ah = tw * bh / w;
        } else {
            ah = th;
            aw = bh == 0 ? 0 : th * bw / bh;
        }
        left = (tw - aw) / 2;
        top = (th - ah) / 2;
    }
    // The position scales with the size, so the movie keeps its place in the game's picture.
    return MovieRect{int32_t(left + scale(m.x, aw, bw)), int32_t(top + scale(m.y, ah, bh)), scale(m.width, aw, bw),
                     scale(m.height, ah, bh)};
}

// Maps 0..256 to 0..1000. Example: 256 gives 1000 and 128 gives 500.
int32_t movie_volume_mci(int32_t volume) { return int32_t(int64_t(volume) * 1000 / 256); }

// Under MCI the result is 2000*log10(v/1000), truncated and clamped to -10000..0. Example: v=500
// gives -602. A non-positive v is silent.
int32_t movie_volume_millibels(bool ds, int32_t volume) {
    if (ds) return volume_millibels(volume);
    int32_t v = movie_volume_mci(volume);
    if (v <= 0) return kSilentMillibels;
    return int32_t(std::clamp(std::trunc(2000.0 * std::log10(double(v) / 1000.0)), -10000.0, 0.0));
}

// Sets x, y, width and height against their current values, then the file, the volume and the play
// state, in that order.
int cmd_movie(Engine& e) {
    using Id = ArgsOf<cmd_movie>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    MovieState& m = e.movies.movie;
    int32_t* fields[] = {&m.x, &m.y, &m.width, &m.height};
    // Indexing fields by id - Id("x") requires the ids x, y, width and height to be consecutive
    // and in that order.
    for (Id id = Id("x"); id <= Id("height"); ++id)
        if (arg_present(e, id))
            *fields[id - Id("x")] = int32_t(uint32_t(uint64_t(combine_value(arg_operator(e, id), *fields[id - Id("x")], arg_int(e, id)))));
    if (arg_present(e, Id("file"))) {
        std::string name(arg_text(e, Id("file")));
        lowercase_path(name);
        sjis_replace(name, '/', '\\');
        int64_t bw = 0, bh = 0;
        base_size(e, bw, bh);
        // A new file resets each unspecified position to 0 and each unspecified size to the base
        // size.
        if (!arg_present(e, Id("x"))) m.x = 0;
        if (!arg_present(e, Id("y"))) m.y = 0;
        if (!arg_present(e, Id("width"))) m.width = int32_t(bw);
        if (!arg_present(e, Id("height"))) m.height = int32_t(bh);
        FileLoadRecord where;
        if (name.size() > kMaxMovieName || search_all_sources(e, where, name, false) <= 0) {
            report_script_error_fmt(e, kErrFileMissing, 1, {name});
            return -1;
        }
        m.file_name = name;
        // Only the name changes here; an existing player stays until play_movie releases it.
        m.playing = 0;
    }
    if (arg_present(e, Id("volume"))) {
        m.volume = int32_t(uint32_t(uint64_t(arg_int(e, Id("volume")))));
        if (m.player) m.player->set_volume(movie_volume_millibels(directshow(e), m.volume));
    }
    if (arg_present(e, Id("play"))) {
        int64_t play = arg_int(e, Id("play"));
        // A play value other than 0 or 1 is ignored.
        if (play == 1) return play_movie(e);
        if (play == 0) stop_movie(e);
    }
    return 0;
}

// Resets the name, the flags and the volume (256 maps to 1000 under MCI, which is 0 millibels);
// the position and size are kept.
int cmd_movie_stop(Engine& e) {
    if (fetch_command_args(e, ArgsOf<cmd_movie_stop>::code) < 0) return -1;
    release_movie(e);
    MovieState& m = e.movies.movie;
    m.file_name.clear();
    m.playing = 0;
    m.volume = 256;
    m.mci_open = 0;
    return 0;
}

// Only the first selector present, checked in order from playing to volume, is stored into result.
// With none present, nothing is written.
int cmd_movie_info(Engine& e) {
    using Id = ArgsOf<cmd_movie_info>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    const MovieState& m = e.movies.movie;
    const int64_t values[] = {m.playing, m.x, m.y, m.width, m.height, m.volume};
    for (Id id = Id("playing"); id <= Id("volume"); ++id) {
        if (!arg_present(e, id)) continue;
        ArgReference ref = arg_reference(e, Id("result"));
        store_int_element(e, ref.variable, ref.element, values[id - Id("playing")]);
        break;
    }
    return 0;
}

namespace {

// The caller must have a player. The frame is 4 bytes per pixel and is scaled whole into the shown
// rectangle of window 0.
void show_due_picture(Engine& e) {
    MovieState& m = e.movies.movie;
    const MovieFrame* f = m.player->take_due_frame();
    WindowSystem* ws = e.platform.windows;
    if (!f || !ws) return;
    PixelView view{f->pixels.data(), f->width, f->height, int64_t(f->width) * 4};
    ws->blit(0, view, ScreenRect{0, 0, f->width, f->height},
             ScreenRect{m.shown_x, m.shown_y, m.shown_width, m.shown_height});
    forget_presented_frame(e, 0);
    log_first_frame_presented(e);
}

}  // namespace

bool update_movie(Engine& e) {
    MovieState& m = e.movies.movie;
    if (!m.player) return false;
    if (m.playing) {
        show_due_picture(e);
        // end_posted ensures the fault, the notes and the end notify are reported once per
        // finished movie.
        if (!m.end_posted && m.player->finished()) {
            std::string fault = m.player->fault();
            if (!fault.empty()) report_error_fmt(e, kErrMovieFailed, 0, {m.file_name, fault});
            // Damage the decoder got past cost the player nothing: worth a line, not a box.
            std::string notes = m.player->notes();
            for (size_t at = 0; at < notes.size();) {
                // When there is no newline, find gives npos and min clips it to the size. Setting
                // at to end + 1 then ends the loop.
                size_t end = std::min(notes.find('\n', at), notes.size());
                write_log(e, "", "movie %s: %s", {m.file_name, std::string_view(notes).substr(at, end - at)});
                at = end + 1;
            }
            m.player->pause();  // an MCI movie stays open on its last frame, silent
            post_movie_notify(e);
        }
    }
    // A DirectShow movie counts as active while playing; an MCI movie counts as active while open,
    // including when it is paused at its end.
    return directshow(e) ? m.playing != 0 : m.mci_open != 0;
}

// Without a playing movie this is a plain sleep. Otherwise it wakes for each picture beat to show
// it, until ms have passed.
void sleep_showing_movie(Engine& e, uint32_t ms, uint32_t first_wait_ms) {
    Clock& clock = *e.platform.clock;
    MovieState& m = e.movies.movie;
    if (!m.player || !m.playing) {
        if (ms > 0) clock.sleep_ms(ms);
        return;
    }
    // Only this thread releases the player, so it outlives the sleep.
    ThreadSignal& pictures = m.player->pictures();
    const uint32_t start = clock.now_ms();
    for (;;) {
        // Read before looking at the queue: a picture queued after the look beats past it.
        const uint64_t seen = pictures.beats();
        show_due_picture(e);
        // Example: with ms=16 and first_wait_ms=500, the wait may last 500 ms until the first
        // picture arrives, and 16 ms after that.
        const uint32_t until = first_wait_ms > ms && m.player->awaiting_first_picture() ? first_wait_ms : ms;
        // Unsigned subtraction keeps the elapsed time right even when the millisecond clock wraps.
        const uint32_t spent = clock.now_ms() - start;
        if (spent >= until) return;
        // The wait ends when the sleep returns without a beat past seen.
        if (clock.sleep_ms_until_beat(until - spent, pictures, seen) <= seen) return;
    }
}

// Under DirectShow the notify frees the player. Under MCI it only clears playing, so the last
// frame stays.
void on_movie_notify(Engine& e, int32_t code) {
    MovieState& m = e.movies.movie;
    if (directshow(e)) {
        if (code != kMovieNotifyDirectShow) return;
        release_movie(e);
        m.playing = 0;
    } else if (code == kMovieNotifyMciSuccessful && m.mci_open) {
        // The MCI movie stays open at its last frame until the stop command closes it.
        m.playing = 0;
    }
}

void stop_movie(Engine& e) {
    MovieState& m = e.movies.movie;
    if (m.player) m.player->pause();
    m.playing = 0;
    // Under MCI the window stays held after a stop.
    if (directshow(e)) let_go_of_window(e);
}

void release_movie(Engine& e) {
    MovieState& m = e.movies.movie;
    if (m.player) {
        m.player->stop();
        // The statistics are copied before reset destroys the player.
        m.last_stats = m.player->stats();
    }
    m.player.reset();
    m.playing = 0;
    m.mci_open = 0;
    // With no player, this still clears the flags and the hold on the window.
    let_go_of_window(e);
}

}  // namespace vantox
