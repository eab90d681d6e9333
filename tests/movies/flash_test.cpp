// The Flash movie commands over a fake control host and over none (no player installed): the
// rectangle, the stored value and counts, the queries, the one control and window at a time,
// the messages of a missing player and a missing root variable.
// ctest label: threads
#include <gtest/gtest.h>

#include "builder/pack_writer.h"
#include "builder/swf_writer.h"
#include "files/pack.h"
#include "platform/flash_host.h"
#include "movies/flash.h"
#include "movies/flash_bridge.h"
#include "support/test_game.h"

namespace vantox::test {
namespace flash_test {
namespace {

using Bytes = std::vector<uint8_t>;

// FlashGame puts these lines before every test script, so the script compiler knows flash,
// flashclose and flashinfo by these numbers.
constexpr const char* kFlashCommands =
    "command 17 flash t n n n n n n\n"
    "command 18 flashclose n\n"
    "command 19 flashinfo n n n n n n n n n n\n";

// Counts windows, controls and player loads up and down, so tests can check that each one is
// created and released in pairs.
struct FakeFlashHost : FlashHost {
    bool window_ok = true, player_ok = true;
    int32_t frames = 42;  // -1: the control fails
    int windows = 0, controls = 0, loads = 0;
    std::string variable = "17";
    FlashMovie last;
    // Records the rectangle before it may fail, so tests see what was asked even when window_ok is
    // false.
    bool create_window(int32_t x, int32_t y, int32_t w, int32_t h) override {
        rect = {x, y, w, h};
        if (!window_ok) return false;
        ++windows;
        return true;
    }
    void destroy_window() override { --windows; }
    bool load_player() override {
        ++loads;
        return player_ok;
    }
    // Keeps the movie it is given and returns frames, which query 8 reports; a negative value
    // leaves controls unchanged.
    int32_t create_control(const FlashMovie& movie) override {
        last = movie;
        if (frames >= 0) ++controls;
        return frames;
    }
    void release_control() override { --controls; }
    bool playing() override { return true; }
    // The 5 that query 6 reports while a movie is active.
    int32_t current_frame() override { return 5; }
    bool root_variable(const std::string&, std::string& text) override {
        // Query 1 reads this text, so the default "17" appears in the log; tests set text that is
        // not an integer to make the read fail.
        text = variable;
        return true;
    }
    std::vector<int32_t> rect;
};

class FlashGame {
public:
    FlashGame(const std::string& lines, FakeFlashHost* host)
        : g_(std::string(kFlashCommands) + "var r int\nvar log int 32\nvar n int\nscript 0 a.txt\nlabel SYSTEM_START\n" + lines +
             "\nlabel IDLE\nyield\ngoto 0 = \"IDLE\"\n") {
        EXPECT_EQ(g_.compile_error(), "");
        g_.prepare_windows();
        g_.open_window(0, 320, 240);
        // host may be null, which the tests use for a system with no player installed.
        g_.platform().platform.flash = host;
        g_.write_file("m.swf", builder::write_test_swf({}));
    }
    Engine& e() { return g_.engine(); }
    TestGame& g() { return g_; }
    FlashState& f() { return e().movies.flash; }
    // True only when the script starts and exactly one frame runs.
    bool start() { return g_.start_script() == 0 && g_.run_frames(1) == 1; }
    std::vector<int64_t> log() { return log_of(g_); }
    size_t boxes() { return g_.dialogs().message_boxes.size(); }

private:
    TestGame g_;
};

// Appends info query `id` to log.
std::string query(int id) {
    // flashinfo writes its answer to r (parameter 9), then log[n] = r and n += 1, so all_queries
    // leaves ids 0 to 8 in log[0] to log[8] in order.
    return "flashinfo " + std::to_string(id) + " = 1; 9 = r\nstore 0 = log[n]; 1 = r\nstore 0 = n; 1 = n + 1\n";
}
std::string all_queries() {
    std::string s;
    for (int id = 0; id <= 8; ++id) s += query(id);
    return s;
}

TEST(FlashCommands, QueriesBeforeAnyMovieGiveZeroAndTheRectangle) {
    FakeFlashHost host;
    FlashGame game("flash 2 = 5; 3 = 6; 4 = 7; 5 = 8\n" + all_queries(), &host);
    ASSERT_TRUE(game.start());
    EXPECT_EQ(game.log(), std::vector<int64_t>({0, 0, 5, 6, 7, 8, 0, 0, 0}));
    EXPECT_EQ(host.loads, 0);
}

TEST(FlashCommands, PlayOpensTheControlAndCloseReleasesItOnce) {
    FakeFlashHost host;
    // The script names M.swf, but the control receives m.swf, the name of the file written; the
    // second flashclose checks that the release happens once.
    FlashGame game("flash 0 = \"M.swf\"; 1 = 1; 6 = 99\n" + all_queries() +
                       "flashclose 0 = 0\nflashclose 0 = 0\n" + all_queries(),
                   &host);
    ASSERT_TRUE(game.start());
    // First row while playing: id 1 is the root variable 17, ids 4 and 5 the window size, 6 the
    // current frame, 7 the 99 set by parameter 6, and 8 the 42 frames; after closing, only the
    // rectangle remains.
    EXPECT_EQ(game.log(), std::vector<int64_t>({1, 17, 0, 0, 320, 240, 5, 99, 42,  //
                                                0, 0, 0, 0, 320, 240, 0, 0, 0}));
    EXPECT_EQ(host.rect, std::vector<int32_t>({0, 0, 320, 240}));  // the base size, unscaled
    EXPECT_EQ(host.last.name, "m.swf");
    EXPECT_TRUE(host.last.bridged);
    EXPECT_EQ(host.controls, 0);
    EXPECT_EQ(host.windows, 0);
    EXPECT_EQ(game.f().use_count, 0);
    EXPECT_EQ(game.f().file_name, "");
    EXPECT_EQ(game.boxes(), 0u);
}

TEST(FlashCommands, ASecondPlayReplacesTheControlAndWindow) {
    FakeFlashHost host;
    // After three plays, each counter is back at one and the player was loaded only once.
    FlashGame game("flash 0 = \"m.swf\"; 1 = 1\nflash 1 = 1\nflash 1 = 2\n", &host);
    ASSERT_TRUE(game.start());
    EXPECT_EQ(host.controls, 1);
    EXPECT_EQ(host.windows, 1);
    EXPECT_EQ(host.loads, 1);
    EXPECT_EQ(game.f().use_count, 1);
}

TEST(FlashCommands, NamingAFileClearsActiveButKeepsTheControl) {
    FakeFlashHost host;
    // flash 2 += 4 moves x to 4, which query 2 reports.
    FlashGame game("flash 0 = \"m.swf\"; 1 = 1; 6 = 3\nflash 0 = \"m.swf\"\nflash 2 += 4\n" + all_queries(), &host);
    ASSERT_TRUE(game.start());
    // ids 0 and 1 still ask the control; 6 to 8 give 0 until the next play
    EXPECT_EQ(game.log(), std::vector<int64_t>({1, 17, 4, 0, 320, 240, 0, 0, 0}));
}

TEST(FlashCommands, FailuresOfTheWindowTheControlThePlayerAndTheVariable) {
    {
        SCOPED_TRACE("window");
        FakeFlashHost host;
        // The window fails before any player load, leaving one message box and no active movie.
        host.window_ok = false;
        FlashGame game("flash 0 = \"m.swf\"; 1 = 1\n", &host);
        ASSERT_TRUE(game.start());
        EXPECT_EQ(game.boxes(), 1u);
        EXPECT_EQ(game.f().active, 0);
        EXPECT_EQ(host.loads, 0);
    }
    {
        SCOPED_TRACE("control");
        FakeFlashHost host;
        // When the control fails, queries 0 and 8 give 0 but the movie stays active, with no
        // message box.
        host.frames = -1;
        FlashGame game("flash 0 = \"m.swf\"; 1 = 1\n" + query(0) + query(8), &host);
        ASSERT_TRUE(game.start());
        EXPECT_EQ(game.log(), std::vector<int64_t>({0, 0}));
        EXPECT_EQ(game.f().active, 1);
        EXPECT_EQ(game.boxes(), 0u);
    }
    for (FakeFlashHost* h : {static_cast<FakeFlashHost*>(nullptr), new FakeFlashHost}) {
        SCOPED_TRACE(h ? "player missing" : "no host");
        // Deletes the heap host when the test ends; for the null case it holds nothing.
        std::unique_ptr<FakeFlashHost> owned(h);
        if (h) h->player_ok = false;
        FlashGame game("flash 0 = \"m.swf\"; 1 = 1\nflash 1 = 1\n" + query(0) + query(1) + query(8), h);
        ASSERT_TRUE(game.start());
        // said once; later plays fail silently and never ask for a control
        ASSERT_EQ(game.boxes(), 1u);
        EXPECT_EQ(game.g().dialogs().message_boxes[0].text, "ATL.DLL\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B");
        EXPECT_EQ(game.log(), std::vector<int64_t>({0, 0, 0}));
        EXPECT_EQ(game.f().active, 1);
        EXPECT_EQ(game.f().window, 1);
        if (h) {
            EXPECT_EQ(h->loads, 1);
            EXPECT_EQ(h->controls, 0);
        }
    }
    // Non-digits, an empty string, a value past the int64 range and a fraction each make query 1
    // give 0 and show one message box.
    for (const char* text : {"x12", "", "99999999999999999999", "1.5"}) {
        SCOPED_TRACE(text);
        FakeFlashHost host;
        host.variable = text;
        FlashGame game("flash 0 = \"m.swf\"; 1 = 1\n" + query(1), &host);
        ASSERT_TRUE(game.start());
        EXPECT_EQ(game.log(), std::vector<int64_t>({0}));
        EXPECT_EQ(game.boxes(), 1u);
    }
}

// The engine reads the movie itself, from loose files or packs, and hands the player its bytes
// with the bridge added where the movie can run it; a damaged movie never reaches the player.
TEST(FlashCommands, ThePlayerGetsTheMovieTheEngineRead) {
    builder::TestSwf compressed, as3;
    compressed.compressed = true;
    as3.version = 10;
    as3.as3 = true;
    Bytes damaged = builder::write_test_swf({});
    damaged.resize(damaged.size() - 20);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool packed;
        bool bridged;
        bool refused;
    };
    for (const Case& c : {Case{"loose", builder::write_test_swf({}), false, true, false},
                          Case{"packed and compressed", builder::write_test_swf(compressed), true, true, false},
                          Case{"ActionScript 3", builder::write_test_swf(as3), false, false, false},
                          Case{"damaged", damaged, false, false, true}}) {
        SCOPED_TRACE(c.name);
        FakeFlashHost host;
        FlashGame game("flash 0 = \"movie/a.swf\"; 1 = 1\n" + query(8), &host);
        if (c.packed) {
            game.g().write_pack("data.vpf", {builder::PackWriterEntry{"movie\\a.swf", c.file}});
        } else {
            game.g().write_file("movie\\a.swf", c.file);
        }
        ASSERT_EQ(game.g().start_script(), 0);
        init_descramble_tables(game.e().files);  // as start-up does before it reads packs
        ASSERT_EQ(build_pack_index(game.e()), 0);
        game.g().run_frames(1);
        EXPECT_EQ(game.f().active, 1);
        if (c.refused) {
            // A refused movie is reported with this code and never reaches create_control, so
            // query 8 gives 0.
            EXPECT_EQ(game.g().report_codes(), std::vector<int32_t>({101530}));
            EXPECT_EQ(host.controls, 0);
            EXPECT_EQ(game.log(), std::vector<int64_t>({0}));
            continue;
        }
        EXPECT_TRUE(game.g().report_codes().empty());
        EXPECT_EQ(game.log(), std::vector<int64_t>({42}));
        EXPECT_EQ(host.last.name, "movie\\a.swf");
        EXPECT_EQ(host.last.bridged, c.bridged);
        std::vector<uint8_t> want;
        FlashBridge bridge{};
        std::string why;
        ASSERT_TRUE(prepare_flash_movie(c.file, want, bridge, why));
        // The player receives the same bytes that prepare_flash_movie makes from the file, whether
        // the file was loose or packed and compressed.
        EXPECT_EQ(host.last.bytes, want);
    }
}

TEST(FlashCommands, AMissingFileIsFatal) {
    FakeFlashHost host;
    FlashGame game("flash 0 = \"none.swf\"; 1 = 1\n", &host);
    ASSERT_EQ(game.g().start_script(), 0);
    game.g().run_frames(1);
    // A missing file ends with this report before any window is created.
    EXPECT_EQ(game.g().report_codes(), std::vector<int32_t>({104060}));
    EXPECT_EQ(host.windows, 0);
}

TEST(FlashInteger, StrictDecimalWithASign) {
    int64_t v = 0;
    // INT64_MIN parses, while one past INT64_MAX, whitespace, hex and exponents are refused.
    EXPECT_TRUE(parse_flash_integer("-9223372036854775808", v));
    EXPECT_EQ(v, INT64_MIN);
    EXPECT_TRUE(parse_flash_integer("+42", v));
    EXPECT_EQ(v, 42);
    for (const char* bad : {"", "-", "9223372036854775808", " 1", "1 ", "0x10", "1e3"})
        EXPECT_FALSE(parse_flash_integer(bad, v)) << bad;
}

}  // namespace
}  // namespace flash_test
}  // namespace vantox::test
