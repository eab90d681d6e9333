#pragma once
// The one way tests make an Engine: a game folder in a fresh temporary directory (removed
// afterwards) and an Engine on the headless platform, whose clock the test sets, whose dialogs
// the test answers and whose windows and input devices are in memory. The engine's paths point
// into the game folder, so nothing it writes (info.txt, settings) lands outside it.
//
// A script test compiles a small game from the builder's script source (the probe commands
// below come with it), starts the script machine and runs frame ticks:
//
//     TestGame g("var n int\nscript 0 a.txt\nlabel SYSTEM_START\nstore 0=n; 1=n + 1\nyield\n"
//                "goto 0 = \"SYSTEM_START\"\n");
//     ASSERT_EQ(g.start_script(), 0);
//     g.run_frames(3);
//     EXPECT_EQ(g.int_var("n"), 3);
//     EXPECT_TRUE(g.report_codes().empty());
//     g.clock().advance(500);           // time passes only when the test says so
//
// A whole-game test builds the game source (project settings, error texts, scripts) into the
// folder and starts the engine as the program does:
//
//     TestGame game;
//     ASSERT_TRUE(game.build(TestGame::kMinimalSource));
//     ASSERT_EQ(game.start(), 0);       // init_engine
//     EXPECT_TRUE(game.dialogs().message_boxes.empty());
//
// Window and layer tests open windows on the headless window system (open_window) or make
// layers by hand (TestLayer) and read what was presented from game.windows().
//
// Doubles of later subsystems plug into HeadlessPlatform (src/platform/headless): each owns its
// double there and fills its slot of the Platform record (an audio device fills
// `platform.audio`), so every test made through this harness gets it with no change here.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builder/pack_writer.h"
#include "builder/script_compiler.h"
#include "core/engine.h"
#include "graphics/layer.h"
#include "platform/headless/headless_platform.h"
#include "platform/posix/host_files_posix.h"
#include "windows/window_records.h"

namespace vantox::test {

// Probe commands every script game has, bound to test handlers on free codes:
//   store 0=VAR; 1=VALUE     stores VALUE into the variable element VAR names
//   storef 0=VAR; 1=VALUE    the same with VALUE a raw argument evaluated as a double
//   stores 0=VAR; 1=TEXT     the same with a text argument
//   yield [0=R]              ends the task's run for this pass (returns R when given, else -1)
//   waitf 0=FRAMES [; 1=MS]  waits FRAMES passes (and MS milliseconds), then yields
// The bytes of a text, as a file holds them.
inline std::vector<uint8_t> bytes_of(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline constexpr int kProbeStore = 95, kProbeYield = 96, kProbeWait = 97;
inline constexpr int kProbeStoreDouble = 98, kProbeStoreText = 99;
inline constexpr const char* kProbeCommands =
    "command 95 store n n\ncommand 96 yield n\ncommand 97 waitf n n\n"
    "command 98 storef n r\ncommand 99 stores n t\n";

class TestGame {
public:
    // An empty game folder. locks: share one table between games to model two processes on
    // one machine.
    explicit TestGame(std::shared_ptr<HeadlessLockTable> locks = nullptr);
    // A script game: the probe commands and then source, compiled by the builder.
    explicit TestGame(std::string_view script_source);
    ~TestGame();
    TestGame(const TestGame&) = delete;
    TestGame& operator=(const TestGame&) = delete;

    Engine& engine() { return *engine_; }
    HeadlessPlatform& platform() { return *platform_; }
    HeadlessClock& clock() { return platform_->clock; }
    HeadlessDialogs& dialogs() { return platform_->dialogs; }
    HeadlessWindowSystem& windows() { return platform_->windows; }
    HeadlessInputDevices& input() { return platform_->input; }
    HeadlessAppHost& app() { return platform_->app; }
    // The game folder as a host path ending in '/'; the engine's executable is folder() + "vantox".
    const std::string& folder() const { return folder_; }

    // A fresh engine over the same folder and platform, its executable file (read for the
    // trailer) at the host path given.
    void reset_engine(const std::string& executable = "/proc/self/exe");

    // Files of the game folder. write_file takes a game name ('\' separators allowed),
    // write_host_file a host path (UTF-8, '/') relative to the folder.
    void write_file(const std::string& game_name, const std::vector<uint8_t>& bytes);
    void write_host_file(const std::string& relative, const std::vector<uint8_t>& bytes);
    void write_pack(const std::string& relative, const std::vector<builder::PackWriterEntry>& entries,
                    uint32_t version = 450);
    // Builds a game source (project, error texts, scripts) into the folder; false (and a test
    // failure) on a build error.
    bool build(const std::string& source);
    // The bytes of info.txt (Shift-JIS), empty when there is none.
    std::string read_log() const;
    std::vector<int32_t> report_codes() const;

    // The whole game: init_engine with these arguments after the program name.
    int start(const std::vector<std::string>& args = {});

    // The script game. compile_error: the builder's refusal of the source, empty when it compiled.
    const std::string& compile_error() const { return output_.error; }
    builder::FileSet& compiled_files() { return output_.files; }
    // Writes the compiled files and starts the script machine: 0, or its failure. Bindings made
    // before start replace the handler of a code in the command table and the loaded scripts.
    int start_script();
    void bind(int code, CommandHandler handler);
    void apply_bindings();
    // Frame ticks (one scheduler pass each) until n ran or the program ends; the number run.
    int run_frames(int n);
    bool ended() const;
    int64_t int_var(std::string_view name, int64_t element = 0);
    double double_var(std::string_view name, int64_t element = 0);
    std::string text_var(std::string_view name, int64_t element = 0);
    int32_t var_number(std::string_view name) const;
    // The task named by its path below the task root ("SYSTEM"), or null.
    TaskContext* task(std::string_view path);

    // Windows: the records allocated and a 1920 x 1080 monitor, as start-up leaves them.
    void prepare_windows();
    WindowRecord& window_record(int32_t n) { return *engine_->windows.window_records[size_t(n)]; }
    // Creates window n with a base size, as start-up (window 0) or the window command would.
    WindowRecord& open_window(int32_t n, int32_t w, int32_t h, const std::string& title = "t");
    // Window n gets the keyboard, as when the player first brings it up: its activate message
    // is sent and taken. Window 0 is inactive until then.
    void activate_window(int32_t n = 0);

    // A window of 640 x 480, one error text (code 101000) and a SYSTEM task that waits a
    // frame at a time, forever.
    static const char* const kMinimalSource;
    // Only that SYSTEM task: the [scripts] section every started game needs.
    static const char* const kIdleScripts;

private:
    std::string folder_;
    std::unique_ptr<HeadlessPlatform> platform_;
    std::unique_ptr<PosixHostFiles> files_;  // game files, from the game folder
    std::unique_ptr<Engine> engine_;
    builder::CompileOutput output_;
    std::vector<std::pair<int, CommandHandler>> bindings_;
};

// Runs a script game for some frames, expecting it to compile and start.
std::unique_ptr<TestGame> run_game(const std::string& source, int frames = 1);
// The values a game appended to its array `log`, counted by its variable `n`.
std::vector<int64_t> log_of(TestGame& g);

// A layer node with its own body and a full pixel buffer, made by hand.
struct TestLayer {
    ObjectNode node;
    LayerState body;

    TestLayer(Engine& e, int32_t w, int32_t h) {
        node.body = &body;
        node.kind = kGroupNode;
        body.width = w;
        body.height = h;
        body.pixels = alloc_pixel_buffer(e, nullptr, w, h, "");
        std::memset(body.pixels, 0, size_t(pixel_buffer_bytes(w, h)));
    }
    TestLayer(const TestLayer&) = delete;
    TestLayer& operator=(const TestLayer&) = delete;
    uint8_t* at(int32_t x, int32_t y) { return body.pixels + (size_t(y) * size_t(body.width) + size_t(x)) * 4; }
    void set(int32_t x, int32_t y, uint32_t bgra) {
        for (int i = 0; i < 4; ++i) at(x, y)[i] = uint8_t(bgra >> (8 * i));
    }
};

// The fixture of window tests: a game with its window records, and short names for the parts.
class WindowFixture : public ::testing::Test {
protected:
    WindowFixture() { game.prepare_windows(); }
    WindowRecord& rec(int32_t n) { return game.window_record(n); }
    WindowRecord& open_window(int32_t n, int32_t w, int32_t h, const std::string& title = "t") {
        return game.open_window(n, w, h, title);
    }

    TestGame game;
    Engine& e = game.engine();
    HeadlessWindowSystem& ws = game.windows();
    HeadlessInputDevices& input = game.input();
};

}  // namespace vantox::test
