#include "app/frame.h"

#include <utility>

#include "core/closing.h"
#include "script/args.h"
#include "core/engine.h"
#include "core/log.h"
#include "app/tick_steps.h"
#include "display/direct3d.h"
#include "display/present.h"
#include "windows/screen_layer.h"
#include "windows/input.h"
#include "windows/window_records.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/window_system.h"
#include "windows/window_proc.h"

namespace vantox {

namespace {

constexpr int kWindowCount = 4;
// Above 1000 frames per second a budget would round to 0 ms and every frame would count as
// late; a rate of 0 or below has no period at all.
constexpr int32_t kMaxPacedRate = 1000;

}  // namespace

uint8_t pace_frame(Engine& e) {
    FrameClock& fc = e.core.frame_clock;
    Clock& clock = *e.platform.clock;
    uint32_t now = clock.now_ms();
    if (fc.frames_per_second <= 0) {
        // Unpaced: every tick draws and the schedule follows the clock.
        fc.last_frame_time = now;
        fc.frame_time = now;
        return 0;
    }
    int32_t rate = fc.frames_per_second < kMaxPacedRate ? fc.frames_per_second : kMaxPacedRate;
    uint32_t period = uint32_t(65536000 / rate);
    fc.period_accumulator = (fc.period_accumulator & 0xFFFF) + period;
    uint32_t budget = fc.period_accumulator >> 16;
    uint32_t elapsed = now - fc.last_frame_time;
    if (elapsed < budget) {
        fc.frame_time = now;
        sleep_for_pacing(e, budget - elapsed);
        fc.last_frame_time += budget;
        fc.frame_time = clock.now_ms();
        return 0;
    }
    uint32_t late = elapsed - budget;
    if (late >= 250) late = 0;  // too far behind: drop the backlog and resynchronise
    uint8_t skip = late >= 3 * budget && (fc.skip_enabled & 1) ? 1 : 0;
    fc.last_frame_time = now - late;
    fc.frame_time = now - late;
    // No time to sleep, but a movie picture that came due during a long tick (the first one
    // shows the window) is still shown now rather than a tick later, and a movie that this tick
    // opened has its first picture waited for, up to a period.
    sleep_for_pacing(e, 0, budget);
    return skip;
}

uint8_t run_frame_tick(Engine& e) {
    CoreState& c = e.core;
    AppState& a = e.app;
    if (e.windows.quit_confirm_open) return 0;
    if (c.closing_flag) return 1;
    if (e.windows.minimize_countdown > 0) --e.windows.minimize_countdown;
    update_input_state(e);
    do {
        e.script.rerun_requested = 0;
        ++c.tick_counter;
        c.closing_flag |= run_scheduler_pass(e);
        if (c.closing_flag) return 1;
    } while (e.script.rerun_requested);
    bool draw = !a.skip_drawing && !movie_playing(e);
    if (draw) {
        for (int w = 0; w < kWindowCount; ++w)
            if (compose_window(e, w) != 0) return 1;
    }
    if (!a.first_tick_done) {
        a.first_tick_done = 1;
        show_window_at_first_tick(e);
    }
    uint8_t skip = pace_frame(e);
    update_fullscreen_menu_window(e);
    if (draw) {
        for (int w = 0; w < kWindowCount; ++w)
            if (present_window_tick(e, w) != 0) return 1;
        reset_dirty_rects(e);
        log_first_frame_presented(e);
        load_movie_decoder_after_first_frame(e);
    }
    show_pending_popup(e);
    a.skip_drawing = skip;
    return c.closing_flag;
}

int cmd_frame_rate(Engine& e) {
    using Id = ArgsOf<cmd_frame_rate>;
    if (fetch_command_args(e, Id::code) < 0) return -1;
    if (arg_present(e, Id("fps"))) e.core.frame_clock.frames_per_second = int32_t(arg_int(e, Id("fps")));
    if (arg_present(e, Id("skip"))) e.core.frame_clock.skip_enabled = int32_t(arg_int(e, Id("skip")));
    return 0;
}

void engine_loop_thread(Engine& e) {
    {
        std::lock_guard<std::recursive_mutex> g(e.core.engine_lock);
        e.app.frame_thread_state = 0;
    }
    OwnedThread& self = e.app.frame_thread;
    while (!self.stop_requested()) {
        pump_window_events(e);
        poll_input_devices(e);
        if (run_frame_tick(e) != 0) {
            request_quit(e);
            // Nobody else takes this thread's window events: the close just posted runs here.
            pump_window_events(e);
            break;
        }
        // While the quit box is open the tick returns at once; do not spin.
        if (e.windows.quit_confirm_open) e.platform.clock->sleep_ms(1);
    }
    leave_direct3d_thread(e);
    std::lock_guard<std::recursive_mutex> g(e.core.engine_lock);
    e.app.frame_thread_state = 1;
}

void start_frame_thread(Engine& e) {
    // The state byte reads "running" before the thread exists, so it never reads "finished"
    // for a thread that has not begun.
    e.app.frame_thread_state = 0;
    e.app.frame_thread.start([&e] { engine_loop_thread(e); });
}

void stop_frame_thread(Engine& e) {
    OwnedThread& t = e.app.frame_thread;
    if (!t.running()) return;
    t.request_stop();
    // A tick blocked in a window call or a dialog on the GUI thread returns at once from here on.
    if (e.platform.windows) e.platform.windows->shutdown();
    t.stop();
}

}  // namespace vantox
