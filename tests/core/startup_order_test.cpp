// The start-up runs its steps in their fixed order, and a failure at any step that can fail
// ends the run cleanly: its report made, nothing started left running, no lock held.
// ctest label: threads
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/entry.h"
#include "builder/pack_writer.h"
#include "core/texts.h"
#include "graphics/layer.h"
#include "support/test_game.h"
#include "text/message.h"
#include "windows/window_commands.h"

namespace vantox {
namespace startup_order_test {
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

// A hook of a hooks record, by its name and its place in the record.
struct HookName {
    const char* name;
    size_t offset;
};

// The hooks records hold function pointers only, so each is read as a row of them: the names of
// those left unset, and a slot that names leave out (a hook added to its record but not here).
template <class Hooks>
std::vector<std::string> unset_hooks(const Hooks& hooks, std::initializer_list<HookName> names) {
    using Fn = void (*)();
    static_assert(std::is_trivially_copyable_v<Hooks> && sizeof(Hooks) % sizeof(Fn) == 0);
    std::array<Fn, sizeof(Hooks) / sizeof(Fn)> slots;
    std::memcpy(slots.data(), &hooks, sizeof hooks);
    std::vector<bool> named(slots.size());
    std::vector<std::string> unset;
    for (const HookName& n : names) {
        named[n.offset / sizeof(Fn)] = true;
        if (!slots[n.offset / sizeof(Fn)]) unset.push_back(n.name);
    }
    for (size_t i = 0; i < slots.size(); ++i)
        if (!named[i]) unset.push_back("the hook at slot " + std::to_string(i) + ", which has no name here");
    return unset;
}

// Every hook through which a lower folder reaches up is set by the start itself, whatever the
// harness set before, and so are the listeners of freed layers, in their order.
TEST(StartupOrder, TheStartSetsEveryHook) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    Engine& e = game.engine();
    e.core.errors.hooks = {};
    e.script.hooks = {};
    e.windows.hooks = {};
    e.display.hooks = {};
    e.graphics.images.window_pointer = nullptr;
    e.graphics.layer_freed_listeners.clear();
    ASSERT_EQ(game.start(), 0);
    struct Case {
        const char* record;
        std::vector<std::string> unset;
    };
    const Case cases[] = {
        {"report",
         unset_hooks(e.core.errors.hooks, {{"script_location", offsetof(ReportHooks, script_location)},
                                           {"with_box_cursor", offsetof(ReportHooks, with_box_cursor)}})},
        {"script",
         unset_hooks(e.script.hooks,
                     {{"update_text_wait", offsetof(ScriptHooks, update_text_wait)},
                      {"pump_during_pause", offsetof(ScriptHooks, pump_during_pause)},
                      {"read_window_sysvar", offsetof(ScriptHooks, read_window_sysvar)},
                      {"write_window_sysvar", offsetof(ScriptHooks, write_window_sysvar)},
                      {"dropped_file_name", offsetof(ScriptHooks, dropped_file_name)},
                      {"message_buffer_text", offsetof(ScriptHooks, message_buffer_text)},
                      {"set_message_buffer_text", offsetof(ScriptHooks, set_message_buffer_text)},
                      {"window0_size", offsetof(ScriptHooks, window0_size)},
                      {"block_screensaver", offsetof(ScriptHooks, block_screensaver)},
                      {"key_counter", offsetof(ScriptHooks, key_counter)}})},
        {"windows",
         unset_hooks(e.windows.hooks,
                     {{"movie_notify", offsetof(WindowsHooks, movie_notify)},
                      {"window0_closing", offsetof(WindowsHooks, window0_closing)},
                      {"frame_thread_running", offsetof(WindowsHooks, frame_thread_running)},
                      {"frame_thread_stopping", offsetof(WindowsHooks, frame_thread_stopping)}})},
        {"display",
         unset_hooks(e.display.hooks, {{"find_window0_screen", offsetof(DisplayHooks, find_window0_screen)}})},
        {"layer query", unset_hooks(e.graphics.images.window_pointer, {{"window_pointer", 0}})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.unset, std::vector<std::string>{}) << c.record;
    // A freed text layer is let go before the windows' screen layers.
    const std::pair<LayerFreedListener, const char*> listener_names[] = {
        {forget_text_layer, "forget_text_layer"}, {forget_window_layer, "forget_window_layer"}};
    std::vector<std::string> listeners;
    for (LayerFreedListener l : e.graphics.layer_freed_listeners) {
        auto it = std::find_if(std::begin(listener_names), std::end(listener_names),
                               [&](const auto& n) { return n.first == l; });
        listeners.push_back(it == std::end(listener_names) ? "a listener with no name here" : it->second);
    }
    EXPECT_EQ(listeners, (std::vector<std::string>{"forget_text_layer", "forget_window_layer"}));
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
}  // namespace startup_order_test
}  // namespace vantox
