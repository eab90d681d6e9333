// The builder's script source: refusals with their line, and the [scripts] section of a game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/format_constants.h"
#include "builder/game_source.h"
#include "builder/script_compiler.h"
#include "builder/expr_encoder.h"
#include "graphics/layer.h"
#include "tree/object_tree.h"
#include "sound/sound.h"
#include "script/variables.h"
#include "sound/sound_fixtures.h"
#include "support/test_game.h"

namespace vantox {
namespace builder_test {
namespace {

struct Refusal {
    const char* source;
    const char* error;
};

TEST(ScriptBuilder, RefusesBadSourceNamingTheLine) {
    const Refusal cases[] = {
        {"script 0 a\nfly 0=1\n", "line 2: unknown command fly"},
        {"script 0 a\nnop9 0=y\n", "line 2: unknown variable y at column 2"},
        {"script 0 a\nnop9 0 1\n", "line 2: argument needs an operator: 0 1"},
        {"script 0 a\nnop9 x=1\n", "line 2: nop9 has no argument named x"},
        {"script 0 a\nnop9 -1\n", "line 2: argument needs an id: -1"},
        {"script 0 a\nnop9 0=\"open\n", "line 2: unterminated text at column 6"},
        {"script 0 a\nnop9 0=(1\n", "line 2: expected ) at column 3"},
        {"script 0 a\nnop9 0->nowhere\n", "line 2: no label nowhere in this script"},
        {"var v int 1 2 3 4 5 6 7 8 9\n", "line 1: more than 8 dimensions"},
        {"var v float\n", "line 1: unknown type float"},
        {"nop9\n", "line 1: statement outside a script"},
        {"script 0 a\nscript 0 b\n", "line 2: script 0 twice"},
        {"script x a\n", "line 1: bad number: stoul"},
    };
    for (const Refusal& c : cases) EXPECT_EQ(builder::compile_script_source(c.source).error, c.error) << c.source;
}

TEST(ScriptBuilder, ScriptsSectionOfAGameSource) {
    builder::GameSource source;
    std::string error;
    ASSERT_TRUE(builder::parse_game_source("[scripts]\nvar v int\nscript 0 main.txt\n\nlabel SYSTEM_START\nnop9\n",
                                           source, error))
        << error;
    builder::BuildOutput out;
    ASSERT_TRUE(builder::build_game(source, out, error)) << error;
    for (const char* name : {"vtbin\\vtc.vbn", "vtbin\\vtt.vbn", "vtbin\\vtt_list.vbn", "vtbin\\vtv.vbn",
                             "vtbin\\vtl.vbn", "vtbin\\vtt00000.vbn"})
        EXPECT_TRUE(out.count(name)) << name;
    // The line table keeps the game source's line numbers (unscrambled here by scrambling again).
    std::vector<uint8_t> script = out["vtbin\\vtt00000.vbn"];
    builder::scramble_sections(script);
    EXPECT_EQ(script[script.size() - 4], 6);
    ASSERT_TRUE(builder::parse_game_source("[scripts]\nscript 0 a\nfly\n", source, error));
    EXPECT_FALSE(builder::build_game(source, out, error));
    EXPECT_EQ(error, "line 3: unknown command fly");
}

// Builds a game source; the error, empty when it builds.
std::string build_error(const std::string& text, builder::BuildOutput* out = nullptr, const std::string& folder = "") {
    builder::GameSource source;
    builder::BuildOutput local;
    std::string error;
    if (builder::parse_game_source(text, source, error, folder)) builder::build_game(source, out ? *out : local, error);
    return error;
}

// Blocks left open let the game run past their end silently; each is refused at the line that
// opens it, and a close of the wrong kind at its own line.
// The engine draws byte 10 of a message as a blank; a new line in the block is textset 11.
TEST(ScriptBuilder, PrintRefusesANewLineEscape) {
    const char* refused = "print text cannot hold \\n: end the print and add a new line with textset 11 = 1";
    for (const char* line : {"print 0 \"one\\ntwo\"", "print text \"\\n\"", "91 0 \"end\\n\""})
        EXPECT_EQ(builder::compile_script_source(std::string("script 0 a\n") + line + "\n").error,
                  std::string("line 2: ") + refused)
            << line;
    // Other texts keep the escape, and a print keeps the other escapes.
    for (const char* line : {"print 0 \"a\\tb \\\\n \\\"q\\\"\"", "nop9 0 \"one\\ntwo\"", "textset 11 = 1"})
        EXPECT_EQ(builder::compile_script_source(std::string("script 0 a\n") + line + "\n").error, "") << line;
    EXPECT_EQ(build_error("[scripts]\nscript 0 a\n\nprint 0 \"\u3042\\n\"\n"), std::string("line 4: ") + refused);
}

TEST(ScriptBuilder, RefusesBlocksThatAreNotClosed) {
    const Refusal cases[] = {
        {"script 0 a\nif 0 = 1; 1 @ 0; 2 -> E\nlabel E\n", "line 2: if without endif"},
        {"script 0 a\nloop 0 = 3; 1 -> E\nwait 0 = 1\nlabel E\n", "line 2: loop without endloop"},
        {"script 0 a\nloop 0 = 3; 1 -> E\nif 0 = 1; 1 @ 0; 2 -> F\nlabel F\nendif\nlabel E\n"
         "script 1 b\nnop9\n",
         "line 2: loop without endloop"},
        {"script 0 a\nendif\n", "line 2: endif without if"},
        {"script 0 a\nendloop\n", "line 2: endloop without loop"},
        {"script 0 a\nelse\n", "line 2: else without if"},
        {"script 0 a\nif 0 = 1; 1 @ 0; 2 -> E\nloop 0 = 1; 1 -> L\nlabel E\nendif\nlabel L\nendloop\n",
         "line 5: endif inside the loop of line 3, which needs its endloop first"},
    };
    for (const Refusal& c : cases) {
        EXPECT_EQ(builder::compile_script_source(c.source, true).error, c.error) << c.source;
        // Unchecked, for the engine's tests of its own block errors.
        EXPECT_EQ(builder::compile_script_source(c.source).error, "") << c.source;
    }
    const char* balanced =
        "script 0 a\nloop 0 = 3; 1 -> E\nif 0 = 1; 1 @ 0; 2 -> F\nbreak\nelse\nlabel F\nendif\nlabel E\n"
        "endloop\n";
    EXPECT_EQ(builder::compile_script_source(balanced, true).error, "");
    // In a game source the message names the source's own line.
    EXPECT_EQ(build_error("[scripts]\n# a comment\nscript 0 a\nlabel SYSTEM_START\nif 0 = 1; 1 @ 0; 2 -> E\n"),
              "line 5: if without endif");
}

// A label written as a literal text that no script defines would stop the game when the jump
// runs: refused at the line with the label. A label of another script, a label named by a
// variable or by an expression, and labelexists asking about any name build.
TEST(ScriptBuilder, RefusesAJumpToALiteralLabelNoScriptDefines) {
    const char* prelude = "[scripts]\nvar where text = \"SCENE_9\"\nscript 0 main.txt\nlabel SYSTEM_START\n";
    const Refusal cases[] = {
        {"goto label = \"SCENE_4\"\n", "line 5: goto: no label SCENE_4 in any script of the game"},
        {"nop9\ngosub label = \"scene_2\"; int1 = 3\n", "line 6: gosub: no label scene_2 in any script of the game"},
        {"task path = \"story\"; label = \"STORY\"; order = 2\n", "line 5: task: no label STORY in any script of the game"},
        {"goto label = \"SCENE_2\"\nscript 1 b.txt\nlabel SCENE_2\ngoto label = \"SCENE_3\"\n",
         "line 8: goto: no label SCENE_3 in any script of the game"},
        // Builds.
        {"goto label = \"SCENE_2\"\nscript 1 b.txt\nlabel SCENE_2\nend\n", ""},
        {"gosub label = \"SYSTEM_START\"\ntask path = \"t\"; label = \"SYSTEM_START\"; order = 1\n", ""},
        {"goto label = where\n", ""},
        {"goto label = \"SCENE_\" + \"9\"\n", ""},
        {"var found int\nlabelexists label = \"SCENE_4\"; result = found\n", ""},
        {"task path = \"story\"; run = 0\n", ""},
    };
    for (const Refusal& c : cases) EXPECT_EQ(build_error(prelude + std::string(c.source)), c.error) << c.source;
}

// What the engine would run wrongly without a word, or stop at start for, is refused at its line
// with how to write it; each case that builds is the written form the message points to.
TEST(ScriptBuilder, RefusesWhatCannotWorkSayingHowToWriteIt) {
    struct Case {
        const char* line;  // line 7 of the source
        std::string error;
    };
    const std::string quote = std::string("line 7: ") + builder::kDoubleQuoteAdvice;
    const Case cases[] = {
        // A literal outside the values the command list gives the argument.
        {"font size = 300", "line 7: font size = 300: size takes 1 to 256"},
        {"font slot = 9; colour = 0xFF0000", "line 7: font slot = 9: slot takes 0 to 7"},
        {"font line_height = 0", "line 7: font line_height = 0: line_height takes 1 to 256"},
        {"font 7 = -20", "line 7: font size = -20: size takes 1 to 256"},
        {"layerop source = \"a\"; rotate = 5; value = 90", "line 7: layerop rotate = 5: rotate takes 1 or 2"},
        {"layerop source = \"a\"; resize3 = 7", "line 7: layerop resize3 = 7: resize3 takes 1 to 4"},
        {"layerop source = \"a\"; resize1 = 2", "line 7: layerop resize1 = 2: resize1 takes only 1"},
        {"layerop source = \"a\"; text_slot = 8; draw_text = 1", "line 7: layerop text_slot = 8: text_slot takes 0 to 7"},
        {"font size = 256; line_height = 1; slot = 7", ""},
        {"font size += 300; slot = n", ""},  // the command clamps +=; a variable is not looked into
        {"layerop source = \"a\"; rotate = 2; value = 90", ""},
        // An argument id the command does not have.
        {"option 96 = 1", "line 7: option has no argument 96: its arguments are 0 to 95 (docs/commands.md)"},
        {"sound path = \"m\"; 13 = 1", "line 7: sound has no argument 13: its arguments are 0 to 12 (docs/commands.md)"},
        {"layerop source = \"a\"; 57 = 1", "line 7: layerop has no argument 57: its arguments are 0 to 56 (docs/commands.md)"},
        {"nop9 0 = 1", "line 7: nop9 takes no arguments"},
        {"option 95 = 1; 2 = 0", ""},
        // A double quote inside a text ends it.
        {"let target = s; value = \"say \"hi\"\"", quote + " at column 6"},
        {"let target = s; value = \"say \\\"hi\\\"\"", quote + " at column 6"},
        {"print 0 \"say \"hi\"\"", quote},
        {"let target = s; value = 'say \"hi\"'", ""},
        {"print 0 \"say \\\"hi\\\"\"", ""},
        // A literal of the other kind than the variable's.
        {"let target = n; value = \"12\"",
         "line 7: a text given to an int variable reads as 0: give a number (int(\"12\") reads the number in a text)"},
        {"let target = d; value += \"1.5\"",
         "line 7: a text given to a double variable reads as 0: give a number (int(\"12\") reads the number in a text)"},
        {"int target = n; value = \"x\"",
         "line 7: a text given to an int variable reads as 0: give a number (int(\"12\") reads the number in a text)"},
        {"let target = s; value = 5",
         "line 7: a number given to a text variable reads as the empty text: write it as a text (\"5\", or str(...) of a "
         "number)"},
        {"text target = s; value = -1.5",
         "line 7: a number given to a text variable reads as the empty text: write it as a text (\"-1.5\", or str(...) "
         "of a number)"},
        {"let target = n; value = int(\"12\")\nlet target = s; value = str(5)\nlet target = s; value += \"x\"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(build_error(std::string("[scripts]\nvar n int\nvar d double\nvar s text\nscript 0 main.txt\n"
                                          "label SYSTEM_START\n") + c.line + "\n"),
                  c.error)
            << c.line;
}

// A declaration written without its value gets the value the reference gives (0, 0.0, ""), so
// an array is sized as `int target = arr[3]` reads.
TEST(ScriptBuilder, ADeclarationWithoutValueTakesTheDefault) {
    test::TestGame g("var arr int = 7\nvar d double = 2.5\nvar s text = \"x\"\nscript 0 main.txt\n"
                     "label SYSTEM_START\nint target = arr[3]\ndouble target = d\ntext target = s\nyield\n");
    ASSERT_EQ(g.compile_error(), "");
    ASSERT_EQ(g.start_script(), 0);
    g.run_frames(1);
    EXPECT_EQ(g.report_codes(), std::vector<int32_t>{});
    EXPECT_EQ(variable_record(g.engine(), g.var_number("arr"))->element_count, 3);
    EXPECT_EQ(g.int_var("arr", 2), 0);
    EXPECT_EQ(g.double_var("d"), 0.0);
    EXPECT_EQ(g.text_var("s"), "");
}

// One expression computes in one arithmetic: str() of an integer where a double stands anywhere
// in it gives "7.000000". A warning with the line, and the build goes on.
TEST(ScriptBuilder, WarnsOfStrOfAnIntegerInAnExpressionOfDoubles) {
    struct Case {
        const char* line;  // line 6
        bool warned;
    } cases[] = {
        {"let target = s; value = str(n) + \" of \" + str(d)", true},
        {"printvalue value = str(n * 2) + \" \" + str(1.5)", true},
        {"let target = s; value = str(n) + \" of \" + str(n)", false},
        {"let target = s; value = str(d) + str(d + n)", false},
        {"let target = s; value = list[n + 1] + str(d)", false},
        {"text target = s; value = str(n) + str(d)", false},         // computes in integers
    };
    const std::string warning = "line 6: warning: str() of an integer here gives six decimals (\"7.000000\"): the "
                                "expression holds a double, so all of it computes in doubles; make the text in an "
                                "expression of its own (let it into a text variable first)";
    for (const Case& c : cases) {
        builder::CompileOutput out = builder::compile_script_source(
            std::string("var n int\nvar d double\nvar s text\nvar list text 3\nscript 0 main.txt\n") + c.line + "\n",
            true);
        EXPECT_EQ(out.error, "") << c.line;
        EXPECT_EQ(out.warnings, c.warned ? std::vector<std::string>{warning} : std::vector<std::string>{}) << c.line;
    }
    builder::GameSource source;
    builder::BuildOutput built;
    builder::BuildNotes notes;
    notes.source = "game.vts";
    std::string error;
    ASSERT_TRUE(builder::parse_game_source(std::string("[scripts]\nvar n int\nvar d double\nvar s text\nvar list text 3\n"
                                                       "script 0 main.txt\n") + cases[0].line + "\n",
                                           source, error));
    ASSERT_TRUE(builder::build_game(source, built, error, false, &notes)) << error;
    EXPECT_EQ(notes.warnings, std::vector<std::string>{"game.vts: " + std::string(warning).replace(5, 1, "7")});
}

// The engine runs an if or a loop by the targets its records carry, so a layout it would not run
// as written is refused with the line to mend: each case is one way of getting it wrong.
TEST(ScriptBuilder, RefusesBlockLayoutsTheEngineWouldNotRunAsWritten) {
    const Refusal cases[] = {
        // next on the line before else: the else jumps to the endif, its branch never runs.
        {"if condition = x; next -> OTHER; end -> E\nnop9\nlabel OTHER\nelse\nnop9\nlabel E\nendif\n",
         "line 3: the next of this if lands on the else of line 6, which ends the branch before it and jumps to "
         "the endif: put its label just before the elseif that starts the next branch, after that else"},
        // A plain else branch given a next: the engine reads the next as its condition.
        {"if condition = x; next -> OTHER; end -> E\nnop9\nelse\nlabel OTHER\nelseif next @ 0\nnop9\nlabel E\n"
         "endif\n",
         "line 7: elseif takes condition and next in that order (elseif condition = ...; next -> LABEL), or "
         "nothing for a plain else branch"},
        // No else before the elseif: a branch that was taken runs on into it.
        {"if condition = x; next -> OTHER; end -> E\nnop9\nlabel OTHER\nelseif condition = 1; next @ 0\nnop9\n"
         "label E\nendif\n",
         "line 6: elseif must follow an else that ends the branch before it (else, then elseif): without it a "
         "branch that was taken runs on into this one"},
        // The end label a line too early: the endif would not close the block.
        {"if condition = x; next @ 0; end -> E\nlabel E\nnop9\nendif\n",
         "line 3: the end of this if must be -> a label just before its endif (line 6)"},
        {"loop count = 2; end -> E\nlabel E\nnop9\nendloop\n",
         "line 3: the end of this loop must be -> a label just before its endloop (line 6)"},
        // Branches nothing jumps to.
        {"if condition = x; next @ 0; end -> E\nnop9\nelse\nnop9\nlabel E\nendif\n",
         "line 6: this line can never run: the else of line 5 ends the branch before it and jumps to the endif; a "
         "further branch starts with elseif just after the else (elseif with no condition for a plain else "
         "branch)"},
        {"if condition = x; next @ 0; end -> E\nnop9\nelse\nelseif\nnop9\nlabel E\nendif\n",
         "line 6: this branch can never run: give the if of line 3 next -> a label just before this elseif"},
        {"if condition = x; next -> B; end -> E\nnop9\nelse\nlabel B\nelseif\nnop9\nelse\nelseif condition = 1\n"
         "label E\nendif\n",
         "line 10: this branch can never run: the plain else branch of line 7 (elseif with no condition) must be "
         "the last"},
        // next pointing past the branch it should start, or to a branch that is not there.
        {"if condition = x; next -> C; end -> E\nnop9\nelse\nelseif condition = 1; next -> C\nnop9\nelse\n"
         "label C\nelseif\nlabel E\nendif\n",
         "line 3: the next of this if must be -> a label just before the elseif of line 6"},
        {"if condition = x; next -> B; end -> E\nnop9\nelse\nlabel B\nelseif condition = 1; next -> F\nnop9\n"
         "label F\nnop9\nlabel E\nendif\n",
         "line 7: the next of this elseif must be @ 0: no branch follows it (or -> a label just before the elseif "
         "that starts one)"},
        // Records the engine reads by position, out of order or not a place.
        {"if condition = x; end -> E\nlabel E\nendif\n",
         "line 3: if takes condition, next and end in that order: if condition = ...; next -> LABEL (or next @ 0); "
         "end -> LABEL"},
        {"loop count = 2; end = 5\nendloop\n",
         "line 3: loop takes count and end in that order: loop count = ...; end -> LABEL"},
    };
    for (const Refusal& c : cases) {
        std::string source = std::string("var x int\nscript 0 a\n") + c.source;  // the case starts at line 3
        EXPECT_EQ(builder::compile_script_source(source, true).error, c.error) << c.source;
        EXPECT_EQ(builder::compile_script_source(source).error, "") << c.source;
    }
    // Nested blocks, each laid out as the engine runs it, build.
    const char* nested =
        "var x int\nscript 0 a\nloop count = 3; end -> L\nif condition = x; next -> B; end -> E\n"
        "if condition = x > 1; next @ 0; end -> E2\ncontinue\nlabel E2\nendif\nelse\nlabel B\n"
        "elseif condition = x < 0; next -> C\nbreak\nelse\nlabel C\nelseif\nnop9\nlabel E\nendif\nlabel L\n"
        "endloop\n";
    EXPECT_EQ(builder::compile_script_source(nested, true).error, "");
}

// A comment may follow a statement; "#name" stays a reference and a '#' in a text stays text.
TEST(ScriptBuilder, CommentsAfterAStatement) {
    const char* source =
        "var v int\nvar t text\n"
        "script 0 a   # the only script\n"
        "let 0 = v; 1 = 2 # two\n"
        "let 0 = t; 1 = \"a # b\"\t# a text with a hash\n"
        "let 0 = v; 1 = #v\n";
    builder::CompileOutput with = builder::compile_script_source(source);
    ASSERT_EQ(with.error, "");
    builder::CompileOutput without = builder::compile_script_source(
        "var v int\nvar t text\nscript 0 a\nlet 0 = v; 1 = 2\nlet 0 = t; 1 = \"a # b\"\nlet 0 = v; 1 = #v\n");
    ASSERT_EQ(without.error, "");
    // The same code; only the line table could differ, and the lines are the same.
    EXPECT_EQ(with.files.at("vtbin\\vtt00000.vbn"), without.files.at("vtbin\\vtt00000.vbn"));
    EXPECT_EQ(builder::compile_script_source("script 0 a\nnop9 0 = 1 #\n").error, "");
}

// Game text is Shift-JIS: a character it cannot hold is refused with its line and column, not
// turned into '?'. Comments may hold any character.
TEST(ScriptBuilder, RefusesCharactersShiftJisCannotHold) {
    const Refusal cases[] = {
        {"[project]\ncaption = Caf\u00e9\n",
         "line 2: column 14: the character \u00e9 (U+00E9) cannot be stored: game text is Shift-JIS (CP932), which "
         "has no such character"},
        {"[scripts]\nscript 0 a\nprint 0 \"\u00bd\"\n", "line 3: column 10: the character \u00bd (U+00BD)"},
        {"[scripts]\nscript 0 a\nprint 0 \"\u3042\U0001F600\"\n", "line 3: column 11: the character \U0001F600 (U+1F600)"},
        {"[error_texts]\n101000 = \ud55c\n", "line 2: column 10: the character \ud55c (U+D55C)"},
        {"[project]\ncaption = \xff\n", "line 2: column 11: the text is not UTF-8"},
    };
    for (const Refusal& c : cases) EXPECT_EQ(build_error(c.source).rfind(c.error, 0), 0u) << build_error(c.source);
    EXPECT_EQ(build_error("# \u00e9 \U0001F600\n[scripts]\nscript 0 a   # caf\u00e9\nprint 0 \"\u3042\uff5e\"\n"), "");
}

// Messages quote the source's text in UTF-8, as it was written.
TEST(ScriptBuilder, MessagesQuoteTheSourceInUtf8) {
    EXPECT_EQ(build_error("[scripts]\nscript 0 a\n\u98db\u3076 0 = 1\n"), "line 3: unknown command \u98db\u3076");
    EXPECT_EQ(build_error("[scripts]\nscript 0 a\nwait frames = \u5909\u6570\n"), "line 3: unknown variable \u5909\u6570 at column 5");
}

// Arguments by their reference names give the same code as by their ids.
TEST(ScriptBuilder, ArgumentsByName) {
    builder::CompileOutput named = builder::compile_script_source(
        "var x int\nscript 0 a\nlabel SYSTEM_START\nlayer path = \"bg\"; image = \"bg\"; order = 1; x += x\n"
        "sound path = \"m\"; file = \"m\"; play = 1; fade = 2000\nloop count = -1; end -> E\nlabel E\nendloop\n");
    builder::CompileOutput numbered = builder::compile_script_source(
        "var x int\nscript 0 a\nlabel SYSTEM_START\nlayer 0 = \"bg\"; 29 = \"bg\"; 7 = 1; 3 += x\n"
        "sound 0 = \"m\"; 2 = \"m\"; 3 = 1; 5 = 2000\nloop 0 = -1; 1 -> E\nlabel E\nendloop\n");
    ASSERT_EQ(named.error, "");
    ASSERT_EQ(numbered.error, "");
    EXPECT_EQ(named.files, numbered.files);
    EXPECT_EQ(builder::compile_script_source("script 0 a\nlayer colour_of = 1\n").error,
              "line 2: layer has no argument named colour_of");
    EXPECT_EQ(builder::compile_script_source("script 0 a\n200 x = 1\n").error,
              "line 2: command 200 has no argument names");
}

// A game whose source gives no error texts gets the standard ones and starts.
TEST(ScriptBuilder, ASourceWithoutErrorTextsGetsTheStandardOnes) {
    std::string source = "[project]\nwidth = 640\nheight = 480\ncaption = t\n[scripts]\nscript 0 main.txt\n"
                         "label SYSTEM_START\nloop 0 = -1; 1 -> E\nwait 0 = 1\nlabel E\nendloop\n";
    builder::BuildOutput out;
    ASSERT_EQ(build_error(source, &out), "");
    ASSERT_EQ(out.count(formats::kErrorTextsFile), 1u);
    test::TestGame game;
    ASSERT_TRUE(game.build(source));
    EXPECT_EQ(game.start(), 0);
    EXPECT_TRUE(game.engine().core.errors.reports.empty());
    // Packed with the rest when the source packs it; the game's own texts are not replaced.
    out.clear();
    ASSERT_EQ(build_error(source + "[packs]\ndata.vpf = vtbin/vtc.vbn vtbin/vte.vbn\n", &out), "");
    EXPECT_EQ(out.count(formats::kErrorTextsFile), 0u);
    out.clear();
    ASSERT_EQ(build_error(source + "[error_texts]\n101000 = mine\n", &out), "");
    const std::vector<uint8_t>& texts = out.at(formats::kErrorTextsFile);
    EXPECT_EQ(std::string(texts.begin() + formats::kErrorTextEntriesOffset + 4,
                          texts.begin() + formats::kErrorTextEntriesOffset + 8),
              "mine");
}

// A file a pack names must be there: a missing one is refused with its line.
TEST(ScriptBuilder, RefusesAPackOfAMissingFile) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "vantox-builder-pack-test";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "here.png", std::ios::binary) << "x";
    EXPECT_EQ(build_error("[packs]\nimages.vpf = here.png\n", nullptr, folder.string()), "");
    EXPECT_EQ(build_error("[packs]\n\nimages.vpf = here.png gone.png\n", nullptr, folder.string()),
              "line 3: no built file or source file gone.png");
    std::filesystem::remove_all(folder);
}

// Images and sounds the scripts name by a literal text must be where the game finds them:
// beside the source (letter case aside), made by the build, packed or not. Each other is a
// warning with its file and line, and the build goes on; names made by expressions and empty
// names are not checked. A sound named with its own extension that is there but of another
// type is told as such.
TEST(ScriptBuilder, WarnsOfNamedImagesAndSoundsNoFileAnswers) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / "vantox-builder-named-files-test";
    fs::remove_all(folder);
    fs::create_directories(folder / "sprites");
    for (const char* file : {"bg.png", "sprites/Ball.PNG", "voice.wav", "theme.mp3"}) std::ofstream(folder / file) << "x";
    const std::string text = "[sounds]\ntune.ogg = ogg 8000 1 50 440\n"
                             "[scripts]\nscript 0 main.txt\nlabel SYSTEM_START\n"
                             "layer path = \"a\"; image = \"bg\"\n"               // 6: beside
                             "layer path = \"b\"; image = \"SPRITES/ball\"\n"     // 7: beside, any case
                             "layer path = \"c\"; image = \"gone\"\n"             // 8
                             "layer path = \"d\"; image = \"voice.wav\"\n"        // 9: not an image's name
                             "sound path = \"t\"; file = \"tune\"\n"              // 10: made, then packed
                             "sound path = \"v\"; file = \"Voice\"\n"             // 11: beside
                             "sound path = \"w\"; file = \"bg.png\"\n"            // 12
                             "sound path = \"x\"; file = \"later\"\n"             // 13: made by a later source
                             "sound path = \"m\"; file = \"theme.mp3\"\n"         // 14: packed, not a sound's type
                             "layer path = \"e\"; image = \"gone\" + \"2\"\n"     // an expression
                             "layer path = \"f\"; image = \"\"\n"                 // the one pixel, asked for
                             "layer path = \"g\"; x = 1\n"
                             "[packs]\nsounds.vpf = tune.ogg\nmusic.vpf = theme.mp3\n";
    builder::GameSource source;
    builder::BuildOutput out;
    builder::BuildNotes notes;
    notes.source = "game.vts";
    std::string error;
    ASSERT_TRUE(builder::parse_game_source(text, source, error, folder.string())) << error;
    ASSERT_TRUE(builder::build_game(source, out, error, false, &notes)) << error;
    EXPECT_EQ(out.count("tune.ogg"), 0u);  // in the pack
    const std::string image = "\" is no file beside the source, in a pack or made by the build (the game shows one "
                              "transparent pixel for it)";
    const std::string sound = "\" is no file beside the source, in a pack or made by the build (the game leaves the "
                              "sound unloaded)";
    const std::string type = "\" is a file of a type the engine does not play: use Ogg Vorbis or WAV (the game stops "
                             "with error 100030 there)";
    std::vector<std::string> expected = {"game.vts: line 8: warning: image \"gone" + image,
                                         "game.vts: line 9: warning: image \"voice.wav" + image,
                                         "game.vts: line 12: warning: sound \"bg.png" + type,
                                         "game.vts: line 13: warning: sound \"later" + sound,
                                         "game.vts: line 14: warning: sound \"theme.mp3" + type};
    EXPECT_EQ(builder::missing_file_warnings(notes), expected);
    // The check comes once every source of the game is built.
    ASSERT_TRUE(builder::parse_game_source("[sounds]\nlater.wav = wav16 8000 1 50 440\n", source, error,
                                           folder.string()));
    notes.source = "later.vts";
    ASSERT_TRUE(builder::build_game(source, out, error, false, &notes)) << error;
    expected.erase(expected.begin() + 3);
    EXPECT_EQ(builder::missing_file_warnings(notes), expected);
    fs::remove_all(folder);
}

// The info queries whose answer is a text, built with the builder's own argument kinds (no
// `command` lines): the result argument is a number by kind, yet it names a text variable or
// element, and the command writes the text there.
TEST(ScriptBuilder, InfoQueriesGiveTextsWithTheTableKinds) {
    struct Case {
        const char* lines;
        const char* expected;
    } cases[] = {
        {"windowinfo window = 0; result = s; title = 1", "main"},
        {"taskinfo path = \"\"; result = s; script = 1", "main.txt"},
        {"sound path = \"v\"; file = \"a.wav\"\nsoundinfo path = \"v\"; file = 1; result = s", "a.wav"},
        {"menu path = \"a\"; text = \"Item\"; order = 1\nmenuinfo result = s; path = \"a\"; text = 1", "Item"},
        {"layer path = \"a\"; image = \"\"; order = 1; mask = \"masks/m\"\nlayerinfo path = \"a\"; mask = 1; result = s",
         "masks/m"},
        {"clipset set = 1; text = \"copied\"\nclipget get = 1; result = s", "copied"},
        {"windowinfo window = 0; result = list[1]; title = 1\nstores 0 = s; 1 = list[1]", "main"},
    };
    for (const Case& c : cases) {
        test::TestGame g(std::string("var s text\nvar list text 3\nscript 0 main.txt\nlabel SYSTEM_START\n"
                                     "stores 0 = s; 1 = \"12\"\n") +
                         c.lines + "\nyield\n");
        ASSERT_EQ(g.compile_error(), "") << c.lines;
        g.write_file("a.wav", test::wav16(8000, 1, 800, test::ramp));
        g.prepare_windows();
        g.open_window(0, 640, 480, "main");
        ASSERT_EQ(g.start_script(), 0) << c.lines;
        Engine& e = g.engine();
        LayerState* w0 = new_layer_state(e, find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup));
        w0->width = 640;
        w0->height = 480;
        w0->pixels = alloc_pixel_buffer(e, nullptr, 640, 480, nullptr);
        e.core.project.sound = 1;
        create_sound_device(e);
        start_sound_system(e);
        g.run_frames(1);
        EXPECT_EQ(g.text_var("s"), c.expected) << c.lines;
        EXPECT_EQ(g.report_codes(), std::vector<int32_t>{}) << c.lines;
    }
}

}  // namespace
}  // namespace builder_test
}  // namespace vantox
