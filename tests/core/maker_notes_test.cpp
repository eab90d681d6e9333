// What a game's maker reads on the terminal and in info.txt while a game runs: every report as
// one line with its script's file and line and its code, beside the notes of what the game goes
// without, all in one form.
// ctest label: threads
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "base/sjis.h"
#include "support/test_game.h"

namespace vantox::test {
namespace maker_notes_test {
namespace {

// A whole game: its error texts (none: the standard ones), its global variables and the lines of
// its SYSTEM task, which ends the game when it gets past them.
std::string game_source(const std::string& error_texts, const std::string& vars, const std::string& body) {
    return "[project]\nwidth = 640\nheight = 480\n" + error_texts + "[scripts]\n" + vars +
           "script 0 main.txt\nlabel SYSTEM_START\n" + body + "end\n";
}

// The line of the game source that holds the statement.
int line_of(const std::string& source, const std::string& statement) {
    size_t at = source.find(statement);
    EXPECT_NE(at, std::string::npos) << statement;
    return int(std::count(source.begin(), source.begin() + std::ptrdiff_t(at), '\n')) + 1;
}

TEST(MakerNotes, ReportsAndThingsTheGameGoesWithoutAreOneLineEachWithTheirPlace) {
    struct Note {
        const char* statement;  // the note is at this statement's line
        const char* text;       // UTF-8, after "main.txt line N: "
    };
    struct Case {
        const char* what;
        const char* error_texts;
        const char* vars;
        const char* body;
        std::function<void(TestGame&, const std::string& outside)> prepare;
        int exit_status;
        std::vector<Note> notes;
    };
    const Case cases[] = {
        {"a jump to a label a text variable names",
         "",
         "var target text = \"SCENE_4\"\n",
         "goto label = target\n",
         nullptr,
         1,
         {{"goto label = target", "error 108180: ラベル[SCENE_4]が見つかりません。 (the label is not found)"}}},
        {"a new layer without its order",
         "",
         "",
         "layer path = \"a\"; image = \"\"\n",
         nullptr,
         1,
         {{"layer path", "error 100240: layer 命令: 表示順が指定されていません。 (the command makes a new layer or menu "
                         "item without its order)"}}},
        {"a text of several lines is one line",
         "[error_texts]\n108180 = no label [%s]\\nwrite it first\n",
         "var target text = \"SCENE_4\"\n",
         "goto label = target\n",
         nullptr,
         1,
         {{"goto label = target", "error 108180: no label [SCENE_4] write it first (the label is not found)"}}},
        {"a command code no command has, by its number",
         "",
         "",
         "24\n",
         nullptr,
         1,
         {{"24\n", "error 900050: [内部エラー] 実行できない命令です。 24 (internal error: the command cannot be run)"}}},
        {"a CSV file that is not there, counted",
         "",
         "var count int\n",
         "csvcount file = \"Gone.csv\"; count = 1; result = count\n",
         nullptr,
         1,
         {{"csvcount", "error 104060: [gone.csv]ファイルが 存在しません。 (the file does not exist)"}}},
        {"a CSV file that is not there, read",
         "",
         "var rows text 4\n",
         "csvload file = \"gone.csv\"; result = rows[0]\n",
         nullptr,
         1,
         {{"csvload", "error 104060: [gone.csv]ファイルが 存在しません。 (the file does not exist)"}}},
        {"a sound file of a type the engine does not play",
         "sound = 1\n",
         "",
         "sound path = \"m\"; file = \"theme.mp3\"\n",
         [](TestGame& g, const std::string&) { g.write_file("theme.mp3", bytes_of("ID3")); },
         1,
         {{"sound path", "error 100030: 画像ファイル[soundtheme.mp3]の形式に対応していません。 BMP、PNG、JPEG、GIF "
                         "のいずれかにしてください。 (the image file is of a type the engine does not read: use BMP, "
                         "PNG, JPEG or GIF)"}}},
        {"a face no installed font has, noted once per name",
         "",
         "",
         "font face = \"DejaVu Sanz\"\nfont face = \"DejaVu Sanz\"; size = 12\nfont face = \"Nope Sans\"\n",
         nullptr,
         0,
         {{"font face = \"DejaVu Sanz\"\n", "font face \"DejaVu Sanz\" is not installed; the slot keeps its face"},
          {"font face = \"Nope Sans\"", "font face \"Nope Sans\" is not installed; the slot keeps its face"}}},
        {"an image in a folder linked in from outside the game folder",
         "",
         "",
         "layer path = \"a\"; image = \"art/bg\"; order = 1\n",
         [](TestGame& g, const std::string& outside) {
             std::filesystem::create_directories(outside);
             std::ofstream(outside + "/bg.png") << "not looked at";
             std::filesystem::create_directory_symlink(outside, g.folder() + "art");
         },
         0,
         {{"layer path",
           "image \"art/bg\" is behind a link out of the game folder, which is refused; the layer is one transparent "
           "pixel"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGame game;
        // Beside the game folder, which is a fresh one.
        const std::string outside = game.folder().substr(0, game.folder().size() - 1) + "-outside";
        const std::string source = game_source(c.error_texts, c.vars, c.body);
        ASSERT_TRUE(game.build(source)) << game.compile_error();
        if (c.prepare) c.prepare(game, outside);
        EXPECT_EQ(engine_main(game.engine(), {game.folder() + "vantox"}), c.exit_status);
        std::vector<std::string> expected;
        for (const Note& n : c.notes)
            expected.push_back("main.txt line " + std::to_string(line_of(source, n.statement)) + ": " + n.text);
        std::vector<std::string> printed;
        for (const std::string& note : game.platform().process.notes()) printed.push_back(sjis_to_utf8(note));
        std::vector<std::string> on_terminal;
        for (const std::string& line : expected) on_terminal.push_back("vantox: " + line);
        EXPECT_EQ(printed, on_terminal);
        const std::string log = sjis_to_utf8(game.read_log());
        for (const std::string& line : expected) EXPECT_NE(log.find(line + "\n"), std::string::npos) << log;
        // The box of a report is still the one the game shows.
        EXPECT_EQ(game.dialogs().error_dialogs.size(), c.exit_status == 1 ? 1u : 0u);
        std::filesystem::remove_all(outside);
    }
}

// The licence notice is shown in a report's box but is no error: no error line goes to the
// terminal or the log for it.
TEST(MakerNotes, TheLicenceNoticeIsNoErrorLine) {
    TestGame game;
    ASSERT_TRUE(game.build(game_source("", "", "")));
    engine_main(game.engine(), {game.folder() + "vantox", "/info"});
    EXPECT_EQ(game.dialogs().error_dialogs.size(), 1u);
    EXPECT_TRUE(game.platform().process.notes().empty());
    EXPECT_EQ(game.read_log().find("100000"), std::string::npos) << game.read_log();
}

}  // namespace
}  // namespace maker_notes_test
}  // namespace vantox::test
