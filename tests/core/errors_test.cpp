/*
 * Tests the engine's error texts, its reporters and the helpers behind the error dialog. Texts
 * come from vtbin\vte.vbn, which the builder writes and which is parsed into ErrorState. A
 * built-in text takes precedence over a file entry, then the first file entry for a code, then the
 * fallback text. Reports are formatted only with the arguments passed, kept in ErrorState::reports
 * and cut at 1023 bytes. The first report of a run opens a dialog whose edit button depends on the
 * debug setting and a known script location, and the editor tests check how that button becomes a
 * program and its arguments.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "base/sjis.h"
#include "builder/error_texts.h"
#include "builder/settings_writer.h"
#include "core/errors.h"
#include "core/texts.h"
#include "files/core_files.h"
#include "support/test_game.h"

namespace vantox {
namespace errors_test {
namespace {

using test::TestGame;
using Edit = ErrorDialogRequest::EditButton;

// Three entries with one code repeated. The count stays 3 because entries are counted, not
// distinct codes. Code 100010 keeps its built-in text even though the file names it, and 101000
// answers with the first of its two entries.
TEST(ErrorTexts, BuiltInTextsWinThenTheFirstEntryThenTheFallback) {
    TestGame game;
    game.write_file("vtbin\\vte.vbn", builder::write_error_texts({{100010, "from file"},
                                                                   {101000, "first"},
                                                                   {101000, "second"}}));
    // A return of 0 means the file was read; MissingFileIsReported shows the -1 case.
    ASSERT_EQ(load_error_texts(game.engine()), 0);
    EXPECT_EQ(game.engine().core.errors.error_text_count, 3);
    EXPECT_EQ(get_error_text(game.engine(), 100010), texts::kText100010);
    EXPECT_EQ(get_error_text(game.engine(), 101000), "first");
    EXPECT_EQ(get_error_text(game.engine(), 123456), texts::kFallbackErrorText);
}

// Every six-digit number in the engine's code is a report code. Each needs a text: one built
// into the engine or one the builder writes, so no report falls back to the internal-error text.
TEST(ErrorTexts, EveryCodeTheEngineReportsHasAText) {
    namespace fs = std::filesystem;
    // Holds the codes the builder has defaults for. A false insert().second means a code appears
    // twice in that table.
    std::set<uint32_t> table;
    for (const builder::DefaultErrorText& d : builder::default_error_texts()) {
        EXPECT_TRUE(table.insert(d.code).second) << d.code << " twice";
        // Every character has a Shift-JIS form.
        EXPECT_EQ(sjis_to_utf8(utf8_to_sjis(d.text)), d.text) << d.code;
    }
    TestGame game;
    std::set<uint32_t> codes;
    // This matches word-bounded six-digit numbers that do not start with 0, so 100000 to 999999.
    // For example, "104060;" yields 104060, while "1040600" gives no match because \b fails
    // between two digits.
    const std::regex number(R"(\b[1-9][0-9]{5}\b)");
    for (const auto& entry : fs::recursive_directory_iterator(VANTOX_ENGINE_SOURCE)) {
        if (!entry.is_regular_file()) continue;
        // The platform layer reports nothing; its six-digit numbers are rates and sizes.
        if (entry.path().parent_path().filename() == "platform" ||
            entry.path().parent_path().parent_path().filename() == "platform")
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            // Everything from the first "//" on is dropped, so a code that only a comment names is
            // not collected.
            line = line.substr(0, line.find("//"));  // comments may name codes they do not report
            for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it)
                codes.insert(uint32_t(std::stoul(it->str())));
        }
    }
    // If the scan found no files, the set would be empty and the loop below would pass without
    // checking anything.
    EXPECT_GT(codes.size(), 50u);
    for (uint32_t code : codes) {
        // No texts were loaded into this game, so a non-fallback answer can only come from the
        // built-in texts.
        bool builtin = get_error_text(game.engine(), int32_t(code)) != texts::kFallbackErrorText;
        EXPECT_TRUE(builtin || table.count(code)) << code << " has no text";
    }
}

// The builder writes the game's own texts first and a default for every other code.
TEST(ErrorTexts, TheGamesTextsComeFirstAndDefaultsFillTheRest) {
    TestGame game;
    // The game's section lists 101000 twice, and "%s" stays in the stored text until a report
    // formats it.
    ASSERT_TRUE(game.build("[error_texts]\n101000 = mine %s\n101000 = second\n"));
    ASSERT_EQ(load_error_texts(game.engine()), 0);
    const ErrorState& s = game.engine().core.errors;
    ASSERT_GE(s.error_codes.size(), 2u);
    // The game's own entries are written ahead of the defaults.
    EXPECT_EQ(s.error_codes[0], 101000u);
    EXPECT_EQ(get_error_text(game.engine(), 101000), "mine %s");
    // With D default texts the loaded count is D + 1.
    EXPECT_EQ(size_t(s.error_text_count), builder::default_error_texts().size() + 1);
    // Code 901030 is formatted with no arguments. Its text is expected to name the file
    // vtbin\vtt_list.vbn.
    report_error_fmt(game.engine(), 901030, 1, {});
    // The four arguments fill the Shift-JIS text in order, and the numbers -5 and 0 are printed as
    // decimals. The comparison converts the result to UTF-8 first.
    report_error_fmt(game.engine(), 101010, 1, {"cmd", "arg", -5, 0});
    ASSERT_EQ(s.reports.size(), 2u);
    EXPECT_NE(s.reports[0].text.find("vtbin\\vtt_list.vbn"), std::string::npos) << s.reports[0].text;
    EXPECT_EQ(sjis_to_utf8(s.reports[1].text),
              "cmd 命令の引数 arg の値 -5 が小さすぎます。\n0 以上の値を指定してください。");
}

// The loop writes codes 200000 to 200256. The parser keeps 256 of them, so the last kept text is
// "t255" and "t256" is dropped.
TEST(ErrorTexts, OnlyTheFirst256EntriesAreKept) {
    std::vector<builder::ErrorTextSource> many;
    for (uint32_t i = 0; i < 257; ++i) many.push_back({200000 + i, "t" + std::to_string(i)});
    ErrorState s;
    parse_error_texts(s, builder::write_error_texts(many));
    EXPECT_EQ(s.error_text_count, 256);
    EXPECT_EQ(s.error_texts.back(), "t255");
}

// The count is not trusted and a text must have its terminator.
TEST(ErrorTexts, MalformedFilesStopAtTheEndOfTheData) {
    std::vector<uint8_t> file = builder::write_error_texts({{1, "one"}, {2, "two"}});
    struct Case {
        size_t size;
        uint32_t count;
        int expected;
    };
    // Cases in order: the whole file with a count of 1000 still yields 2, because parsing stops at
    // the end of the data; one byte short loses the terminator of "two" and yields 1; 18 bytes and
    // 4 bytes yield 0.
    const Case cases[] = {{file.size(), 1000, 2}, {file.size() - 1, 2, 1}, {18, 2, 0}, {4, 2, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(file.begin(), file.begin() + long(c.size));
        // Only slices of at least 12 bytes get their 16-bit count patched, low byte at offset 8.
        // The 4-byte slice is parsed as cut.
        if (bytes.size() >= 12) bytes[8] = uint8_t(c.count), bytes[9] = uint8_t(c.count >> 8);
        ErrorState s;
        parse_error_texts(s, bytes);
        EXPECT_EQ(s.error_text_count, c.expected) << c.size;
    }
}

// With no vte.vbn, the load returns -1 and records exactly one report, code 104060.
TEST(ErrorTexts, MissingFileIsReported) {
    TestGame game;
    EXPECT_EQ(load_error_texts(game.engine()), -1);
    ASSERT_EQ(game.engine().core.errors.reports.size(), 1u);
    EXPECT_EQ(game.engine().core.errors.reports[0].code, 104060);
}

TEST(Reporters, FormatOnlyWithThePassedArgumentsAndKeepEveryReport) {
    TestGame game;
    game.write_file("vtbin\\vte.vbn", builder::write_error_texts({{101000, "%s and %d and %s %n"},
                                                                   {101010, "plain %s"}}));
    ASSERT_EQ(load_error_texts(game.engine()), 0);
    Engine& e = game.engine();
    // Two arguments fill "%s" and "%d". The second "%s" and the "%n" find no argument and stay
    // literal.
    report_error_fmt(e, 101000, 0, {"a.png", 7});
    report_error(e, 101010, 0);
    // In the expected text, the bracketed argument takes the place of the built-in text's first
    // four bytes.
    report_script_error_fmt(e, 104060, 0, {"x.ogg"});
    report_script_error(e, 100010, 1);
    auto& r = e.core.errors.reports;
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].text, "a.png and 7 and %s %n");
    EXPECT_EQ(r[1].text, "plain %s");
    EXPECT_EQ(r[2].text, "[x.ogg]" + std::string(texts::kText104060).substr(4));
    EXPECT_EQ(r[3].code, 100010);
    EXPECT_EQ(r[3].fatal, 1);
    // No script runs yet: no location, line 1.
    EXPECT_FALSE(e.core.errors.error_has_location);
    // With no script run, no location is recorded and the error line reads 1.
    EXPECT_EQ(e.core.errors.error_line, 1);
}

TEST(Reporters, HeaderNamesFileAndLineAndCopiesTheNameLiterally) {
    std::string header = script_error_header("scene\\%s%n.txt", 42);
    // "%d" and "42" are both two bytes long, so the position of "%s", found in the unchanged
    // header, is still right after the first replace.
    EXPECT_EQ(header, std::string(texts::kScriptErrorHeader).replace(std::string(texts::kScriptErrorHeader).find("%d"),
                                                                      2, "42")
                          .replace(std::string(texts::kScriptErrorHeader).find("%s"), 2, "scene\\%s%n.txt"));
}

// Only a fatal report sets closing_flag, and later non-fatal reports leave it at 1.
TEST(Reporters, FatalSetsClosingAndNothingClearsIt) {
    TestGame game;
    Engine& e = game.engine();
    report_error(e, 100010, 0);
    EXPECT_EQ(e.core.closing_flag, 0);
    report_error(e, 100010, 1);
    EXPECT_EQ(e.core.closing_flag, 1);
    report_error(e, 100010, 0);
    report_error(e, 100010, 1);
    EXPECT_EQ(e.core.closing_flag, 1);
    // fatal is a byte: only 1 is fatal.
    TestGame other;
    // A fresh game is used so the earlier latch cannot hide the result: a fatal value of 2 leaves
    // the flag at 0.
    report_error(other.engine(), 100010, 2);
    EXPECT_EQ(other.engine().core.closing_flag, 0);
}

// Two fatal reports give one dialog, with the first report's text, while both reports are kept.
TEST(Reporters, TheDialogShowsTheFirstReportOfTheRunOnly) {
    TestGame game;
    Engine& e = game.engine();
    report_error(e, 100010, 1);
    report_error(e, 104110, 1);
    ASSERT_EQ(game.dialogs().error_dialogs.size(), 1u);
    EXPECT_EQ(game.dialogs().error_dialogs[0].text, texts::kText100010);
    EXPECT_EQ(game.dialogs().error_dialogs[0].title, "VANTOL Debug Info.");
    EXPECT_EQ(e.core.errors.reports.size(), 2u);
}

TEST(Reporters, EditButtonFollowsDebugAndLocation) {
    // A fresh game has no script location, so debug 1 gives a disabled button and debug 0 gives no
    // button.
    for (uint8_t debug : {0, 1}) {
        TestGame game;
        game.engine().core.project.debug = debug;
        report_script_error(game.engine(), 100010, 0);
        ASSERT_EQ(game.dialogs().error_dialogs.size(), 1u);
        // Without a location the button is there but disabled.
        EXPECT_EQ(game.dialogs().error_dialogs[0].edit_button, debug ? Edit::Disabled : Edit::Absent);
    }
}

// Texts are cut at 1023 bytes, never inside a two-byte character.
TEST(Reporters, LongTextsAreCutOnACharacterBoundary) {
    TestGame game;
    std::string text = "a";
    // The text is 1 + 2 × 600 = 1201 bytes. Cutting at 1023 = 1 + 2 × 511 keeps 511 whole pairs,
    // so the last two bytes are 0x83 then 0x41.
    for (int i = 0; i < 600; ++i) text += "\x83\x41";  // ア
    game.write_file("vtbin\\vte.vbn", builder::write_error_texts({{101000, text}}));
    ASSERT_EQ(load_error_texts(game.engine()), 0);
    report_error_fmt(game.engine(), 101000, 0, {});
    const std::string& shown = game.engine().core.errors.reports[0].text;
    EXPECT_EQ(shown.size(), 1023u);
    EXPECT_EQ(uint8_t(shown.back()), 0x41);
    EXPECT_EQ(uint8_t(shown[shown.size() - 2]), 0x83);
}

TEST(MessageBox, FormatsSafelyAndCuts) {
    TestGame game;
    // The format has three specifiers but only two arguments, which gives "x 3 %s". The empty
    // caption is passed through as it is.
    show_message_box(game.engine(), "", "%s %d %s", {"x", 3});
    show_message_box(game.engine(), texts::kCaptionError, std::string(3000, 'z'));
    auto& boxes = game.dialogs().message_boxes;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].text, "x 3 %s");
    EXPECT_EQ(boxes[1].text.size(), 1023u);
}

TEST(PathBasename, StepsOverTwoByteCharacters) {
    std::string out;
    EXPECT_TRUE(get_path_basename(out, "c:\\tools\\sakura.exe"));
    EXPECT_EQ(out, "sakura.exe");
    EXPECT_TRUE(get_path_basename(out, "/usr/bin/vim"));
    EXPECT_EQ(out, "vim");
    EXPECT_TRUE(get_path_basename(out, "a\\\x95\x5C.exe"));  // 表 ends in 5C, not a separator
    EXPECT_EQ(out, "\x95\x5C.exe");
    // A path with no separator returns false and clears out. A trailing separator also returns
    // false, because the name after it is empty.
    EXPECT_FALSE(get_path_basename(out, "vim"));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(get_path_basename(out, "a\\b\\"));
}

TEST(Editor, CommandLinesKeepTheTableAndPassThePathAsOneArgument) {
    const std::string path = "/games/my game/scene.txt";
    struct Case {
        const char* editor;
        std::vector<std::string> expected;  // program, then arguments
    };
    // Several rules show here. An empty editor falls back to xdg-open. An editor given by full
    // path keeps that path as the program. Words after the editor's name come before the line
    // argument. An editor not in the table, such as leafpad, gets only the path. The path with a
    // space stays one argument in every case.
    const Case cases[] = {
        {"", {"xdg-open", path}},
        {"vim", {"vim", "+12", path}},
        {"/usr/bin/nano", {"/usr/bin/nano", "+12", path}},
        {"emacsclient -c", {"emacsclient", "-c", "+12", path}},
        {"kate", {"kate", "-l", "12", path}},
        {"code --wait", {"code", "--wait", "-g", path + ":12"}},
        {"leafpad", {"leafpad", path}},
        {"SAKURA.EXE", {"SAKURA.EXE", path, "-Y=12"}},
        {"TeraPad.exe", {"TeraPad.exe", "/jl=12", path}},
        {"MIW.exe", {"MIW.exe", path + "+12"}},
        {"QXW32.exe", {"QXW32.exe", "-J12", path}},
        {"EmEditor.exe", {"EmEditor.exe", path, "/l", "12"}},
    };
    for (const Case& c : cases) {
        EditorCommand cmd = build_editor_command(c.editor, path, 12);
        std::vector<std::string> got{cmd.program};
        got.insert(got.end(), cmd.args.begin(), cmd.args.end());
        EXPECT_EQ(got, c.expected) << c.editor;
    }
}

}  // namespace
}  // namespace errors_test
}  // namespace vantox

namespace vantox {
namespace errors_test {
namespace {

TEST(Editor, TheEditButtonOpensTheReportedScriptEachTimeItIsPressed) {
    test::TestGame game;
    Engine& e = game.engine();
    e.core.project.debug = 1;
    e.core.errors.error_has_location = true;
    e.core.errors.error_script_name = "script\\\x95\x5C.txt";  // 表.txt
    e.core.errors.error_line = 7;
    game.platform().process.env["EDITOR"] = "nano";
    game.dialogs().edit_presses = 2;
    show_error_dialog(e, "text");
    ASSERT_EQ(game.dialogs().error_dialogs.size(), 1u);
    EXPECT_EQ(game.dialogs().error_dialogs[0].edit_button, ErrorDialogRequest::EditButton::Enabled);
    auto& started = game.platform().process.started;
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].program, "nano");
    EXPECT_EQ(started[0].args, (std::vector<std::string>{"+7", game.folder() + "script/表.txt"}));
}

}  // namespace
}  // namespace errors_test
}  // namespace vantox
