// The Flash commands over the real player: the open-source player's web build in Qt WebEngine,
// in a child widget of window 0, with movies the test writes tag by tag. Skips where the build
// has no Qt WebEngine, where the player's files were not fetched, or without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "builder/pack_writer.h"
#include "builder/swf_writer.h"
#include "files/pack.h"
#include "platform/qt/flash_host_qt.h"
#include "platform/qt/window_system_qt.h"
#include "script/variables.h"
#include "movies/flash_bridge.h"
#include "support/test_game.h"

namespace vantox::test {
namespace flash_player_test {
namespace {

constexpr const char* kScript = R"(command 17 flash t n n n n n n
command 18 flashclose n
command 19 flashinfo n n n n n n n n n n
var stage int
var total int
var playing int
var seen int
var frame int
var v int
script 0 a.txt
label SYSTEM_START
flash 0 = "movie/m.swf"; 1 = 1
flashinfo 8 = 1; 9 = total
label LOOP
flashinfo 0 = 1; 9 = playing
flashinfo 6 = 1; 9 = frame
store 0 = seen; 1 = seen + playing
if 0 = stage == 1; 1 @ 0; 2 -> CLOSE
flashinfo 1 = 1; 9 = v
flashclose 0 = 0
store 0 = stage; 1 = 2
label CLOSE
endif
yield
goto 0 = "LOOP"
)";

class FlashPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() == "offscreen") GTEST_SKIP() << "no display: the player needs one (run under Xvfb)";
        WindowParams p;
        p.number = 0;
        p.client_width = 320;
        p.client_height = 240;
        // Hidden, as window 0 is until the first tick shows it.
        ASSERT_TRUE(windows.create_window(p));
        host = make_qt_flash_host(windows);
        if (!host) GTEST_SKIP() << "built without Qt WebEngine: the Flash player is missing";
        if (!host->load_player())
            GTEST_SKIP() << "the Flash player's web build is not installed (scripts/flash_player.sh fetches it)";
    }
    void TearDown() override {
        host.reset();
        windows.shutdown();
    }
    // Frame ticks with the event loop running between them, until done() or the time is up.
    template <class Done>
    bool run_until(TestGame& g, Done done, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms || g.run_frames(1) != 1) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Widgets over window 0: the movie window and the player's view in it.
    int children() { return int(windows.widget(0)->findChildren<QWidget*>().size()); }

    QtWindowSystem windows;
    std::unique_ptr<FlashHost> host;
    FlashBridge bridge_{};
    std::string why_;
};

TEST_F(FlashPlayer, AMovieOpensPlaysToItsStopAnswersAndCloses) {
    builder::TestSwf loose, packed, v6;
    loose.frames = packed.frames = v6.frames = 20;
    loose.stop_at_end = packed.stop_at_end = v6.stop_at_end = true;
    packed.compressed = true;
    packed.value = -5;
    v6.version = 6;  // no ExternalInterface: the bridge comes in a movie of its own
    v6.file_attributes = false;
    struct Case {
        const char* name;
        builder::TestSwf swf;
        bool in_pack;
    };
    for (const Case& c :
         {Case{"loose", loose, false}, Case{"compressed, in a pack", packed, true}, Case{"version 6", v6, false}}) {
        SCOPED_TRACE(c.name);
        TestGame g(kScript);
        ASSERT_EQ(g.compile_error(), "");
        g.prepare_windows();
        g.open_window(0, 320, 240);
        g.platform().platform.flash = host.get();
        if (c.in_pack) {
            g.write_pack("data.vpf", {builder::PackWriterEntry{"movie\\m.swf", builder::write_test_swf(c.swf)}});
        } else {
            g.write_file("movie\\m.swf", builder::write_test_swf(c.swf));
        }
        ASSERT_EQ(g.start_script(), 0);
        init_descramble_tables(g.engine().files);
        ASSERT_EQ(build_pack_index(g.engine()), 0);
        Engine& e = g.engine();

        QElapsedTimer opening;
        opening.start();
        ASSERT_EQ(g.run_frames(1), 1);
        const qint64 open_ms = opening.elapsed();
        ASSERT_EQ(g.int_var("total"), c.swf.frames) << testing::PrintToString(g.report_codes());
        EXPECT_GE(children(), 1);
        windows.set_visible(0, true);
        // It plays from frame 1 to the stop in its last frame, then stands.
        QElapsedTimer drawn;
        drawn.start();
        ASSERT_TRUE(run_until(g, [&] { return g.int_var("frame") >= 1; }));
        const qint64 first_frame_ms = drawn.elapsed();
        ASSERT_TRUE(run_until(g, [&] { return g.int_var("frame") == c.swf.frames && g.int_var("playing") == 0; }))
            << "frame " << g.int_var("frame") << " playing " << g.int_var("playing");
        EXPECT_GT(g.int_var("seen"), 0);
        // The movie is drawn over window 0: its background colour, outside the square.
        QImage shown;
        run_until(g, [&] {
            shown = windows.widget(0)->grab().toImage();
            return shown.pixel(4, 4) == qRgb(0x20, 0x40, 0x80);
        }, 5000);
        EXPECT_EQ(QColor(shown.pixel(4, 4)).name().toStdString(), "#204080");

        QElapsedTimer trips;
        trips.start();
        for (int i = 0; i < 50; ++i) host->playing();
        std::printf("[ cost     ] %s: open to frame 1 drawn %lld ms, a query %.2f ms\n", c.name,
                    (long long)(open_ms + first_frame_ms), double(trips.nsecsElapsed()) / 50e6);

        store_int_element(e, g.var_number("stage"), 0, 1);
        ASSERT_EQ(g.run_frames(1), 1);
        EXPECT_EQ(g.int_var("stage"), 2);
        EXPECT_EQ(g.int_var("v"), c.swf.value);
        EXPECT_TRUE(g.dialogs().message_boxes.empty());
        EXPECT_TRUE(g.report_codes().empty());
        EXPECT_EQ(e.movies.flash.use_count, 0);
        EXPECT_EQ(children(), 0);
    }
}

// The frame thread (tick mode 1) asks from outside the GUI thread: its questions are carried
// there, and it waits for the page's answers while the GUI thread's loop runs.
TEST_F(FlashPlayer, QuestionsFromAnotherThreadAreAnswered) {
    windows.set_visible(0, true);  // a hidden page does not run its frames
    ASSERT_TRUE(host->create_window(0, 0, 160, 120));
    builder::TestSwf swf;
    swf.frames = 3;
    swf.stop_at_end = true;
    FlashMovie movie;
    ASSERT_TRUE(prepare_flash_movie(builder::write_test_swf(swf), movie.bytes, bridge_, why_)) << why_;
    movie.name = "t.swf";
    movie.bridged = true;
    ASSERT_EQ(host->create_control(movie), 3);
    std::atomic<bool> done{false};
    int32_t frame = 0;
    bool found = false, playing = true;
    std::string text;
    std::thread asker([&] {
        for (int i = 0; i < 400 && frame != 3; ++i) {
            frame = host->current_frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        playing = host->playing();
        found = host->root_variable("vantox", text);
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    asker.join();
    EXPECT_EQ(frame, 3);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(found);
    EXPECT_EQ(text, "17");
    std::string missing;
    EXPECT_FALSE(host->root_variable("nothing", missing));
    host->release_control();
    host->destroy_window();
    EXPECT_EQ(children(), 0);
}

}  // namespace
}  // namespace flash_player_test
}  // namespace vantox::test
