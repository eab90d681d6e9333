// The start-up runs its steps in their fixed order, and a failure at any step that can fail
// ends the run cleanly: its report made, nothing started left running, no lock held.
// ctest label: threads
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <type_traits>
#include <vector>

#include "app/entry.h"
#include "builder/pack_writer.h"
#include "core/texts.h"
#include "support/test_game.h"

namespace vantox {
namespace {

using test::TestGame;

TEST(StartupOrder, StepsRunInTheirOrder) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    ASSERT_EQ(game.start(), 0);
    const std::vector<std::string> expected = {
        "arguments",     "engine settings", "pixel kernels",  "probe",        "pack tables",
        "pack index",    "release data",    "globals",        "folder writable", "window records",
        "project settings", "frame buffer", "main window",    "menu host",    "object roots",
        "sound device",  "joysticks",       "script system",  "render workers", "sound thread",
        "drawing device"};
    Engine& e = game.engine();
    EXPECT_EQ(e.app.startup_steps, expected);
    // What each step left behind.
    EXPECT_EQ(e.core.paths.working_folder, e.core.paths.exe_folder);
    EXPECT_TRUE(e.app.globals_done);
    EXPECT_EQ(e.core.project.width, 640);
    EXPECT_EQ(e.display.scaled_frame.size(), size_t(640 * 4 * 480 + 640 * 4 + 4));
    EXPECT_TRUE(game.windows().window(0).exists);
    EXPECT_FALSE(game.windows().window(0).visible);  // shown by the first tick
    EXPECT_TRUE(e.script.task_tree_root);
    EXPECT_EQ(e.core.sound_thread_state.load() == 0xFF, false);
    EXPECT_EQ(e.display.direct3d_on, 0);  // no GPU device: CPU drawing
    EXPECT_TRUE(game.report_codes().empty());
    shutdown_engine(e);
}

// The hooks records hold function pointers only, so each is read as a row of them: the
// positions of those left unset.
template <class Hooks>
std::vector<size_t> unset_hooks(const Hooks& hooks) {
    using Fn = void (*)();
    static_assert(std::is_trivially_copyable_v<Hooks> && sizeof(Hooks) % sizeof(Fn) == 0);
    std::array<Fn, sizeof(Hooks) / sizeof(Fn)> slots;
    std::memcpy(slots.data(), &hooks, sizeof hooks);
    std::vector<size_t> unset;
    for (size_t i = 0; i < slots.size(); ++i)
        if (!slots[i]) unset.push_back(i);
    return unset;
}

// Every hook through which a lower folder reaches up is set by the start itself, whatever the
// harness set before.
TEST(StartupOrder, TheStartSetsEveryHook) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    Engine& e = game.engine();
    e.core.errors.hooks = {};
    e.script.hooks = {};
    e.windows.hooks = {};
    e.display.hooks = {};
    e.graphics.images.window_pointer = nullptr;
    ASSERT_EQ(game.start(), 0);
    struct Case {
        const char* record;
        std::vector<size_t> unset;
    };
    const Case cases[] = {
        {"report", unset_hooks(e.core.errors.hooks)},
        {"script", unset_hooks(e.script.hooks)},
        {"windows", unset_hooks(e.windows.hooks)},
        {"display", unset_hooks(e.display.hooks)},
        {"layer query", unset_hooks(e.graphics.images.window_pointer)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.unset, std::vector<size_t>{}) << c.record;
}

TEST(StartupOrder, TheStepsCanBeFollowedInTheLog) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    game.platform().process.env["VANTOX_STARTUP_LOG"] = "1";
    ASSERT_EQ(game.start(), 0);
    std::string log = game.read_log();
    size_t a = log.find("start: arguments"), b = log.find("start: project settings"),
           c = log.find("start: drawing device");
    EXPECT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(c, std::string::npos);
    shutdown_engine(game.engine());
}

std::vector<uint8_t> cut_pack() {
    std::vector<uint8_t> pack;
    EXPECT_TRUE(builder::write_pack({{"a.txt", {'x'}}}, pack));
    pack.resize(12);
    return pack;
}

// Each step that can fail, made to fail: engine_main returns, the start stopped at that step,
// with its report, and both locks are released.
TEST(StartupOrder, AFailureAtEachStepEndsTheStartCleanly) {
    struct Case {
        const char* step;
        std::vector<std::string> args;
        std::function<void(TestGame&)> spoil;
        int32_t report;          // a report code, or 0
        const char* box;         // a message box text, or none
    };
    const Case cases[] = {
        {"settings tool", {"/VTCFG"}, nullptr, 0, nullptr},
        {"licence notice", {"/info"}, nullptr, 100000, nullptr},
        {"pack index", {}, [](TestGame& g) { g.write_file("update2.vpf", cut_pack()); }, 104120, nullptr},
        // No release data and no compiler: the licence notice.
        {"script compiler", {}, [](TestGame& g) { std::filesystem::remove(g.folder() + "vtbin/vtcfg.vbn"); }, 100000,
         nullptr},
        {"project settings", {}, [](TestGame& g) { g.write_file("vtbin\\vtcfg.vbn", {1, 2, 3}); }, 901020, nullptr},
        {"main window", {}, [](TestGame& g) { g.windows().creation_fails = true; }, 0, texts::kWindowCreationText},
        {"script system", {}, [](TestGame& g) { g.write_file("vtbin\\vtl.vbn", {1}); }, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        TestGame game;
        ASSERT_TRUE(game.build(TestGame::kMinimalSource));
        if (c.spoil) c.spoil(game);
        std::vector<std::string> args{game.folder() + "vantox"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        engine_main(game.engine(), args);
        Engine& e = game.engine();
        ASSERT_FALSE(e.app.startup_steps.empty());
        EXPECT_EQ(e.app.startup_steps.back(), std::string("failed: ") + c.step);
        EXPECT_EQ(e.core.tick_counter, 0u);
        EXPECT_TRUE(e.core.closing_flag);
        EXPECT_TRUE(game.platform().process.locks->held.empty());
        EXPECT_FALSE(e.sound.thread.running());
        if (c.report > 0) {
            EXPECT_EQ(game.report_codes().front(), c.report);
        } else if (c.report < 0) {
            EXPECT_FALSE(game.report_codes().empty());
        }
        if (c.box) {
            ASSERT_FALSE(game.dialogs().message_boxes.empty());
            EXPECT_EQ(game.dialogs().message_boxes.back().text, c.box);
        }
    }
}

}  // namespace
}  // namespace vantox
