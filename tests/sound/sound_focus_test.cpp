// Window 0's focus and the scripts' pause: the thread of the frame tick writes them while the
// sound thread reads them in every turn. Under ThreadSanitizer a value that is not shared
// safely fails the run.
// ctest label: threads
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "script/scheduler.h"
#include "sound_engine.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"

namespace vantox::test {
namespace sound_focus_test {
namespace {

class SoundFocus : public SoundEngine {};

// Each case flips its value 400 times, ending where sounds may play: the thread must then
// resume them.
TEST_F(SoundFocus, TheSoundThreadFollowsTheFocusAndThePauseAsTheyChange) {
    struct Case {
        const char* name;
        void (*set)(Engine& e, bool on);
    };
    const Case cases[] = {
        {"window 0 activated",
         [](Engine& e, bool on) {
             WindowEvent ev;
             ev.kind = WindowEventKind::activate;
             ev.window = 0;
             ev.code = on ? 1 : 0;
             dispatch_window_message(e, *e.windows.window_records[0], ev);
         }},
        {"the scripts' pause ended",
         [](Engine& e, bool on) {
             if (on) end_pause(e);
             else start_pause(e);
         }},
    };
    ASSERT_EQ(allocate_window_records(e()), 0);
    e().windows.window_exists[0] = 1;
    e().script.keep_running_flag = 0;
    ASSERT_EQ(start_sound_system(e()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 400; ++i) {
            c.set(e(), (i & 1) != 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Two whole turns after the last change: the focus pause is over.
        ThreadSignal& signal = e().sound.thread_signal;
        for (int turn = 0; turn < 2; ++turn) signal.wait_beat(signal.beats(), 1000);
        std::lock_guard<std::recursive_mutex> g(e().core.engine_lock);
        EXPECT_EQ(e().sound.sound_focus_paused, 0);
    }
    stop_sound_system(e());
}

}  // namespace
}  // namespace sound_focus_test
}  // namespace vantox::test
