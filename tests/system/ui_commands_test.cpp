// The clipboard, message boxes, the text-input dialog, registry values and the end of the
// program, in script games on the headless platform (whose dialogs the test answers).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/entry.h"
#include "core/engine.h"
#include "support/test_game.h"
#include "system/ui_commands.h"

namespace vantox::test {
namespace ui_commands_test {
namespace {

// Every game opens with these variables. The sentinels -7 and "?" show whether a command left a
// variable alone or stored a zero or an empty text. The script starts at SYSTEM_START.
const std::string kVars = "var r int = -7\nvar d double = -7\nvar s text = \"?\"\nvar a int 2\nscript 0 main.txt\nlabel SYSTEM_START\n";

// The game's lines follow the prelude, and a trailing yield ends the first frame there. EXPECT
// rather than ASSERT reports a compile error but still returns the game, so the caller's checks
// fail visibly.
std::unique_ptr<TestGame> game_of(const std::string& lines) {
    auto g = std::make_unique<TestGame>(kVars + lines + "\nyield\n");
    EXPECT_EQ(g->start_script(), 0) << g->compile_error();
    return g;
}

// The first clipset puts "ab" on the headless clipboard, and clipget reads it back into s. The
// last clipset has no argument 0, so the clipboard still holds "ab".
TEST(Clipboard, TextGoesOutAndComesBackFiltered) {
    auto g = game_of("clipset 0 = 1; 1 = \"ab\"\nclipget 0 = 1; 1 = s\nclipset 1 = \"ignored\"");
    g->run_frames(1);
    EXPECT_EQ(g->dialogs().clipboard, "ab");
    EXPECT_EQ(g->text_var("s"), "ab");

    // CR, LF and tab are dropped, and the text is cut at 1024 bytes.
    EXPECT_EQ(clipboard_script_text("ab\r\ncd\t"), "abcd");
    EXPECT_EQ(clipboard_script_text(std::string(2000, 'x')), std::string(1024, 'x'));
    // A two-byte character across the limit is kept whole: 1025 bytes.
    std::string straddle = std::string(1023, 'x') + "\x82\xA0" + "yyy";
    // The lead byte sits at index 1023, so its pair is kept and the result is 1025 bytes. The
    // "yyy" after it is dropped.
    EXPECT_EQ(clipboard_script_text(straddle), std::string(1023, 'x') + "\x82\xA0");
    // An embedded NUL ends the text.
    EXPECT_EQ(clipboard_script_text(std::string("ab\0cd", 5)), "ab");
    // A lead byte as the text's last byte is never read past.
    EXPECT_EQ(clipboard_script_text("a\x82"), "a\x82");
}

// With argument 0 and no clipboard text, the first frame stops at clipget, so s stays "?" and r
// stays -7. The next frame resumes after it: r = 1, then a clipget with no argument 0 does nothing
// and r = 2.
TEST(Clipboard, NoTextEndsTheSliceAndStoresNothing) {
    auto g = game_of("clipget 0 = 1; 1 = s\nlet 0 = r; 1 = 1\nclipget 1 = s\nlet 0 = r; 1 = 2");
    g->run_frames(1);
    EXPECT_EQ(g->text_var("s"), "?");
    EXPECT_EQ(g->int_var("r"), -7);
    g->run_frames(1);
    EXPECT_EQ(g->int_var("r"), 2);  // without argument 0 nothing is read, nothing ends
}

// Argument 13 turns Ok into OkCancel, 14 gives YesNo and 15 gives YesNoCancel. Ok and Yes store 1,
// No stores 2, and Cancel stores 2 or 3 depending on the buttons. A None answer leaves r at -7.
TEST(MessageBox, ButtonsIconsAndAnswers) {
    using A = MessageBoxAnswer;
    using B = MessageBoxRequest::Buttons;
    struct Case {
        std::string args;
        A answer;
        B buttons;
        int64_t want;
    };
    const Case cases[] = {
        {"", A::Ok, B::Ok, 1},
        {"", A::None, B::Ok, -7},
        {"13 = 1", A::Ok, B::OkCancel, 1},
        {"13 = 1", A::Cancel, B::OkCancel, 2},
        {"14 = 1", A::Yes, B::YesNo, 1},
        {"14 = 1", A::No, B::YesNo, 2},
        {"15 = 1", A::Cancel, B::YesNoCancel, 3},
        {"13 = 1; 15 = 1", A::No, B::YesNoCancel, 2},
        {"15 = 1; 13 = 1", A::No, B::YesNoCancel, 2},  // by id, not by order in the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto g = game_of("msgbox 0 = \"cap\"; 1 = \"text\"; 11 = r" + (c.args.empty() ? "" : "; " + c.args));
        // The headless dialogs take one queued answer per box shown.
        g->dialogs().answers.push_back(c.answer);
        g->run_frames(1);
        ASSERT_EQ(g->dialogs().asked.size(), 1u);
        const MessageBoxRequest& r = g->dialogs().asked[0];
        EXPECT_EQ(r.caption, "cap");
        EXPECT_EQ(r.text, "text");
        EXPECT_EQ(r.buttons, c.buttons);
        EXPECT_EQ(g->int_var("r"), c.want);
    }
    // These three boxes run in one frame. Argument 18 is the default button: 3 is kept, but 7
    // comes back as 1. Argument 19 is the icon: 4 gives Error and 9 gives None. A box without
    // argument 0 has an empty caption. Ok stored into the double d reads 1.0, while into the text
    // s it raises report 101140.
    auto g = game_of("msgbox 1 = \"t\"; 18 = 3; 19 = 4\nmsgbox 18 = 7; 19 = 9; 11 = d\nmsgbox 11 = s");
    g->dialogs().answers = {A::Ok, A::Ok, A::Ok};
    g->run_frames(1);
    ASSERT_EQ(g->dialogs().asked.size(), 3u);
    EXPECT_EQ(g->dialogs().asked[0].default_button, 3);
    EXPECT_EQ(g->dialogs().asked[0].icon, MessageBoxRequest::Icon::Error);
    EXPECT_EQ(g->dialogs().asked[0].caption, "");
    EXPECT_EQ(g->dialogs().asked[1].default_button, 1);
    EXPECT_EQ(g->dialogs().asked[1].icon, MessageBoxRequest::Icon::None);
    EXPECT_EQ(g->double_var("d"), 1.0);
    EXPECT_EQ(g->report_codes(), std::vector<int32_t>{101140});  // an answer into a text variable
}

// Argument 16 = 1 turns msgbox into a text-input dialog. Argument 9 is the initial text, 10
// receives the entry and 11 receives the result. Argument 17 caps the entry in bytes.
TEST(InputDialog, TextLimitAndResults) {
    struct Case {
        std::string args;
        std::string entered;
        std::string want;
    };
    // A limit of 3 fits "a" plus the two-byte character, and a limit of 2 keeps only "a". Without
    // 17 a 5000-byte entry is cut to 4095.
    const Case cases[] = {
        {"", "hello", "hello"},
        {"17 = 8", "0123456789", "01234567"},
        {"17 = 3", "a\x82\xA0z", "a\x82\xA0"},
        {"17 = 2", "a\x82\xA0z", "a"},  // never half a character
        {"", std::string(5000, 'q'), std::string(4095, 'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto g = game_of("msgbox 0 = \"cap\"; 1 = \"prompt\"; 9 = \"init\"; 16 = 1; 10 = s; 11 = r" +
                         (c.args.empty() ? "" : "; " + c.args));
        g->dialogs().inputs.push_back(c.entered);
        g->run_frames(1);
        ASSERT_EQ(g->dialogs().input_requests.size(), 1u);
        const InputDialogRequest& r = g->dialogs().input_requests[0];
        EXPECT_EQ(r.caption, "cap");
        EXPECT_EQ(r.prompt, "prompt");
        EXPECT_EQ(r.initial, "init");
        EXPECT_EQ(g->text_var("s"), c.want);
        EXPECT_EQ(g->int_var("r"), 1);
    }
    // A dialog that cannot be shown ends the slice with nothing stored.
    auto g = game_of("msgbox 16 = 1; 10 = s; 11 = r\nlet 0 = r; 1 = 5");
    g->run_frames(1);
    EXPECT_EQ(g->text_var("s"), "?");
    EXPECT_EQ(g->int_var("r"), -7);
}

// The restart flag is the argument's low byte: 256 gives 0 and 258 gives 2. Every case also sets
// closing_flag.
TEST(EndProgram, RestartFlagIsTheLowByte) {
    struct Case {
        std::string line;
        uint8_t restart;
    };
    // Two frames let the game reach the end command before the checks read the flags.
    for (const Case& c : {Case{"end", 0}, Case{"end 0 = 1", 1}, Case{"end 0 = 256", 0}, Case{"end 0 = 258", 2}}) {
        SCOPED_TRACE(c.line);
        auto g = game_of(c.line + "\nlet 0 = r; 1 = 1");
        g->run_frames(2);
        EXPECT_TRUE(g->ended());
        EXPECT_EQ(g->engine().core.restart_requested, c.restart);
        EXPECT_EQ(g->engine().core.closing_flag, 1);
    }
}

// The whole program: the command ends the loop, and a restart starts the executable again
// once every lock is released.
TEST(EndProgram, ProgramEndsAndRestartsWhenAsked) {
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart);
        TestGame game;
        std::string source = TestGame::kMinimalSource;
        // The end command goes right after the label line. That line, "label SYSTEM_START\n", is
        // 19 bytes, hence at + 19.
        size_t at = source.find("label SYSTEM_START\n");
        ASSERT_NE(at, std::string::npos);
        source.insert(at + 19, restart ? "end 0 = 1\n" : "end\n");
        ASSERT_TRUE(game.build(source));
        // engine_main runs the whole loop and returns 0. Any restart shows up in the headless
        // process host's started list.
        EXPECT_EQ(engine_main(game.engine(), {"vantox"}), 0);
        auto& started = game.platform().process.started;
        if (!restart) {
            EXPECT_TRUE(started.empty());
            continue;
        }
        ASSERT_EQ(started.size(), 1u);
        // The program restarted is the game folder plus argv[0], with no arguments and no locks
        // still held.
        EXPECT_EQ(started[0].program, game.folder() + "vantox");
        EXPECT_TRUE(started[0].args.empty());
        EXPECT_EQ(started[0].locks_held, 0u);
    }
}

// Each fixture points the headless XDG_CONFIG_HOME at its own temp folder, so the registry reads
// vantox/registry.ini there. The folder name joins the run's random seed and the fixture's
// address, and the destructor removes it.
class Registry : public ::testing::Test {
protected:
    void store(const std::string& text) {
        std::filesystem::create_directories(config + "vantox");
        std::ofstream(config + "vantox/registry.ini") << text;
    }
    std::unique_ptr<TestGame> game(const std::string& lines) {
        auto g = game_of(lines);
        g->platform().process.env["XDG_CONFIG_HOME"] = config;
        return g;
    }
    std::string config = (std::filesystem::temp_directory_path() /
                          ("vantox-registry-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                           std::to_string(reinterpret_cast<uintptr_t>(this))))
                             .string() +
                         "/";
    ~Registry() override { std::filesystem::remove_all(config); }
};

TEST_F(Registry, ValuesFromTheStoreAndTheDefaultsOfFailure) {
    // The store uses backslash and slash sections in mixed case, a '#' comment, and '@' for a
    // key's default value.
    store("# the player's values\n[HKEY_CURRENT_USER\\Software\\Maker\\Game]\nPath = /games/ゲーム\n@=default\n"
          "[hkey_local_machine/software/other]\nNumber=12\n");
    struct Case {
        std::string line;
        std::string var;
        std::string want;
    };
    // Sections and value names match without regard to case, and a line without argument 1 reads
    // the '@' value. The UTF-8 text of Path comes back as the bytes shown, not as the stored
    // UTF-8.
    const Case cases[] = {
        {"registry 0 = \"HKEY_CURRENT_USER/Software/Maker/Game\"; 1 = \"path\"; 2 = s", "s", "/games/\x83\x51\x81\x5B\x83\x80"},
        {"registry 0 = \"HKEY_CURRENT_USER/software/maker/game\"; 2 = s", "s", "default"},
        {"registry 0 = \"HKEY_LOCAL_MACHINE/Software/Other\"; 1 = \"Number\"; 2 = s", "s", "12"},
        // Found: number variables are left as they are.
        {"registry 0 = \"HKEY_LOCAL_MACHINE/Software/Other\"; 1 = \"Number\"; 2 = r", "r", "-7"},
        // Not found: the zero of the variable's type.
        {"registry 0 = \"HKEY_CURRENT_USER/Software/Maker/Game\"; 1 = \"none\"; 2 = s", "s", ""},
        {"registry 0 = \"HKEY_CURRENT_USER/Software/Nothing\"; 1 = \"x\"; 2 = r", "r", "0"},
        {"registry 0 = \"HKEY_USERS/x\"; 1 = \"x\"; 2 = d", "d", "0"},
        {"registry 1 = \"x\"; 2 = s", "s", ""},
        // A root that matches no prefix (abbreviated, or in another case) leaves the variable.
        {"registry 0 = \"HKCU/Software/Maker/Game\"; 1 = \"path\"; 2 = s", "s", "?"},
        {"registry 0 = \"hkey_current_user/Software/Maker/Game\"; 1 = \"path\"; 2 = r", "r", "-7"},
        {"registry 0 = \"HKEY_CURRENT_USER/Software/Maker/Game\"; 1 = \"path\"", "s", "?"},
    };
    // Each case gets a fresh game, and none may raise a report.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto g = game(c.line);
        g->run_frames(1);
        EXPECT_EQ(g->report_codes(), std::vector<int32_t>{});
        if (c.var == "s") {
            EXPECT_EQ(g->text_var("s"), c.want);
        } else if (c.var == "r") {
            EXPECT_EQ(std::to_string(g->int_var("r")), c.want);
        } else if (c.var == "d") {
            EXPECT_EQ(g->double_var("d"), std::stod(c.want));
        }
    }
}

// Without a store, a text variable is set to "". A 1024-byte value is refused by
// find_registry_value, while a 1023-byte value loads whole.
TEST_F(Registry, NoStoreAndOverlongValues) {
    {
        auto g = game("registry 0 = \"HKEY_CURRENT_USER/a\"; 1 = \"v\"; 2 = s");
        g->run_frames(1);
        EXPECT_EQ(g->text_var("s"), "");
    }
    store("[HKEY_CURRENT_USER\\a]\nv=" + std::string(1024, 'x') + "\nw=" + std::string(1023, 'y') + "\n");
    std::string value;
    EXPECT_FALSE(find_registry_value("[HKEY_CURRENT_USER\\a]\nv=" + std::string(1024, 'x'), "HKEY_CURRENT_USER\\a", "v", value));
    auto g = game("registry 0 = \"HKEY_CURRENT_USER/a\"; 1 = \"w\"; 2 = s");
    g->run_frames(1);
    EXPECT_EQ(g->text_var("s"), std::string(1023, 'y'));
}

}  // namespace
}  // namespace ui_commands_test
}  // namespace vantox::test
