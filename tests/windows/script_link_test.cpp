// Windows and input as the script machine and the layer query see them: the system variables,
// the input-settings command and the mouse under a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Before game_harness.h: the fixture names ::testing::Test as testing::Test.
#include "support/test_game.h"
#include "script/variables.h"
#include "support/test_game.h"
#include "windows/input.h"

namespace vantox {
namespace script_link_test {
namespace {

using test::WindowFixture;

std::vector<int32_t> codes_of(const Engine& e) {
    std::vector<int32_t> out;
    for (const auto& r : e.core.errors.reports) out.push_back(r.code);
    return out;
}

using ScriptWindowVariables = WindowFixture;

TEST_F(ScriptWindowVariables, ReadAndWriteWindowZeroAndTheInputState) {
    WindowRecord& w0 = open_window(0, 64, 48);
    w0.cursor_x = 12;
    w0.cursor_y = 34;
    e.windows.last_menu_command = 7;
    e.script.key_code_map[3] = 65;
    e.windows.input.key_counter[65] = -4;  // 'A' up for four frames
    EXPECT_EQ(get_sysvar_int(e, 81, 0), 12);
    EXPECT_EQ(get_sysvar_int(e, 87, 0), 34);
    EXPECT_EQ(get_sysvar_int(e, 80, 0), 7);
    EXPECT_EQ(get_sysvar_int(e, 98, 0), -4);
    EXPECT_EQ(get_sysvar_int(e, 366, 0), 65);
    EXPECT_EQ(get_sysvar_int(e, 496, 0), 0);

    // Writes reach the windows state; a key counter only takes a value of its key's sign.
    EXPECT_EQ(set_sysvar_int(e, 80, 0, 9), 0);
    EXPECT_EQ(e.windows.last_menu_command, 9);
    EXPECT_EQ(set_sysvar_int(e, 98, 0, 5), 0);
    EXPECT_EQ(e.windows.input.key_counter[65], 0);
    EXPECT_EQ(set_sysvar_int(e, 98, 0, -9), 0);
    EXPECT_EQ(e.windows.input.key_counter[65], -9);
    EXPECT_EQ(set_sysvar_int(e, 232, 0, 3), 0);  // press count of key_code_map[3]
    EXPECT_EQ(e.windows.input.key_presses[65], 3);
    EXPECT_TRUE(codes_of(e).empty());

    // Read-only numbers and key index 0 of variable 92 are refused.
    for (auto [n, el] : {std::pair<int32_t, int64_t>{81, 0}, {91, 0}, {92, 0}, {363, 0}}) {
        e.core.errors.reports.clear();
        EXPECT_EQ(set_sysvar_int(e, n, el, 1), -1) << n;
        EXPECT_EQ(codes_of(e), std::vector<int32_t>{101150}) << n;
    }
}

TEST_F(ScriptWindowVariables, DroppedFileNamesAndTheirCount) {
    e.windows.dropped_files = {"c:\\a.txt", "c:\\b.txt"};
    std::string name;
    EXPECT_EQ(get_sysvar_int(e, 15, 0), 2);
    get_sysvar_string(e, 14, 1, name);
    EXPECT_EQ(name, "c:\\b.txt");
    EXPECT_TRUE(codes_of(e).empty());
    EXPECT_EQ(set_sysvar_int(e, 15, 0, 1), 0);
    get_sysvar_string(e, 14, 1, name);
    EXPECT_EQ(name, "");
    ASSERT_EQ(codes_of(e), std::vector<int32_t>{107010});
    EXPECT_TRUE(e.core.errors.reports[0].fatal);
}

TEST_F(ScriptWindowVariables, LayerQueryReadsTheMouseOfAnOpenWindow) {
    WindowPointer p;
    ASSERT_NE(e.graphics.images.window_pointer, nullptr);
    EXPECT_FALSE(e.graphics.images.window_pointer(e, 1, &p));  // not open
    WindowRecord& w1 = open_window(1, 320, 200);
    w1.cursor_x = 5;
    w1.cursor_y = 6;
    ASSERT_TRUE(e.graphics.images.window_pointer(e, 1, &p));
    EXPECT_EQ(p.mouse_x, 5);
    EXPECT_EQ(p.mouse_y, 6);
    EXPECT_EQ(p.base_width, 320);
    EXPECT_EQ(p.base_height, 200);
}

TEST(ScriptInputSettings, KeyboardAndMouseSwitches) {
    const std::string idle = "\nlabel IDLE\nyield\ngoto 0 = \"IDLE\"\n";
    struct Case {
        const char* line;
        uint8_t keyboard, mouse, show_request;
    };
    const Case cases[] = {
        {"input 0 = 0", 0, 1, 0},
        {"input 2 = 0", 1, 0, 2},
        {"input 2 = 0\nyield\ninput 2 = 1", 1, 1, 1},
        {"input 0 = 256; 2 = 256", 0, 0, 0},  // low bytes stored; 256 is no switch to 0
        {"input 1 = 5", 1, 1, 0},
    };
    for (const Case& c : cases) {
        test::TestGame g(std::string("script 0 m.txt\nlabel SYSTEM_START\n") + c.line + idle);
        ASSERT_EQ(g.compile_error(), "") << c.line;
        ASSERT_EQ(g.start_script(), 0);
        g.run_frames(2);
        const Engine& e = g.engine();
        EXPECT_EQ(e.windows.input.keyboard_polling, c.keyboard) << c.line;
        EXPECT_EQ(e.windows.input.mouse_input, c.mouse) << c.line;
        EXPECT_EQ(e.windows.cursor_show_request, c.show_request) << c.line;
        EXPECT_TRUE(g.report_codes().empty()) << c.line;
    }
}

}  // namespace
}  // namespace script_link_test
}  // namespace vantox
