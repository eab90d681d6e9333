// The text commands run as small games: font set and query, text settings and info, the two
// print commands and the message end, each in a table of cases where they have forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/sjis.h"
#include "graphics/layer.h"
#include "platform/headless/font_source_headless.h"
#include "support/test_game.h"
#include "text/text_fixture.h"
#include "text/message.h"

namespace vantox {
namespace text_commands_test {
namespace {

using test::TestGame;
using Codes = std::vector<int32_t>;

using test::sj;

// A game whose SYSTEM task runs `lines` (UTF-8) once, then yields every frame; the layer
// W0/msg (200 x 100) exists and fonts are the list given.
class TextGame {
public:
    // The lines are wrapped in a fixed script and converted with sj before compiling. The prologue
    // declares r, s and d so every case can store into them. The IDLE loop keeps the SYSTEM task
    // alive after the lines end, so later frames only yield. The default list has three entries,
    // so a font number of 4 is one past the end.
    explicit TextGame(const std::string& lines, std::vector<InstalledFont> fonts = {{"Gothic", 0, 1}, {sj("ＭＳ 明朝"), 0, 1}, {"Western", 1, 2}})
        : g_(sj("var r int\nvar s text\nvar d double\nscript 0 a.txt\nlabel SYSTEM_START\n" + lines +
                "\nlabel IDLE\nyield\ngoto 0 = \"IDLE\"\n")) {
        // The list is stored before run() calls start_script, so it is in place when the script
        // starts.
        g_.platform().fonts.fonts = std::move(fonts);
    }
    // Starts and runs the first frame; false when the source did not compile or start.
    bool run(int frames = 1) {
        EXPECT_EQ(g_.compile_error(), "");
        // A failed compile is both reported by the EXPECT and returned as false, so callers that
        // ASSERT on run() stop there.
        if (!g_.compile_error().empty() || g_.start_script() != 0) return false;
        // The layers are made after start_script but before the first frame runs, so a textset
        // 0="msg" in the first frame finds W0/msg.
        ObjectNode* w0 = find_layer_node(e(), e().script.layer_root.get(), "W0", kFindGroup);
        LayerState* s = new_layer_state(e(), w0);
        s->width = 640, s->height = 480;
        s->pixels = alloc_pixel_buffer(e(), nullptr, 640, 480, nullptr);
        ObjectNode* msg = create_layer_node(e(), e().script.layer_root.get(), "W0/msg", 0, 0);
        LayerState* m = new_layer_state(e(), msg);
        m->width = 200, m->height = 100;
        m->pixels = alloc_pixel_buffer(e(), nullptr, 200, 100, nullptr);
        // run(0) starts the script without running a frame, which lets a test preset message state
        // (pen, char_count) before the lines execute.
        g_.run_frames(frames);
        return true;
    }
    Engine& e() { return g_.engine(); }
    TestGame& g() { return g_; }
    MessageState& m() { return e().text.message; }
    int64_t r() { return g_.int_var("r"); }
    // Buffer 71 holds one character per queued op ('1' and '2' for one- and two-byte characters,
    // letters for controls); buffer 70 holds the printed bytes.
    std::string ops() { return message_buffer_text(e(), 71); }
    std::string text() { return message_buffer_text(e(), 70); }
    Codes codes() { return g_.report_codes(); }
    ObjectNode* msg_layer() { return find_layer_node(e(), e().script.layer_root.get(), "W0/msg", kFindLeaf); }

private:
    TestGame g_;
};

TEST(FontSet, OperatorsOnTheMessageStyle) {
    struct Case {
        const char* arg;
        int64_t size;  // the size read back, starting from 20
    };
    // Key 7 sets the size and fontinfo key 6 reads it back. For example, 7+=250 gives 270 and
    // reads back 256, so '+' and '*' cap at 256. '-' and '*' by a negative number floor at 0.
    // '/=0', '%' and the bit operators leave 20 unchanged.
    const Case cases[] = {
        {"7=300", 300},  {"7+=250", 256}, {"7-=30", 0},  {"7*=20", 256}, {"7*=-1", 0},
        {"7/=0", 20},    {"7/=3", 6},     {"7%=7", 20},  {"7&=1", 20},   {"7|=1", 20},
        {"7^=1", 20},    {"7+=0x7FFFFFFFFFFFFFFF", 256}, {"7*=0x7FFFFFFFFFFFFFFF", 256},
        {"7-=-0x7FFFFFFFFFFFFFFF", 4294967295},  // no upper bound on '-', stored in 32 bits
    };
    for (const Case& c : cases) {
        TextGame game(std::string("font ") + c.arg + "\nfontinfo 6=1; 16=r");
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.r(), c.size) << c.arg;
        EXPECT_EQ(game.e().text.slot_styles[0].size, uint32_t(c.size)) << c.arg;
        EXPECT_TRUE(game.codes().empty()) << c.arg << " " << (game.codes().empty() ? std::string() : std::to_string(game.codes()[0]));
    }
}

TEST(FontSet, AnotherSlotTakesItsBaseFromTheMessageStyle) {
    // Slot 3 starts from the message style's colour 0x100000, so 4+=0x10 gives 0x100010. Key 0
    // picks the slot only for that command, which is why current_slot is back at 0 afterwards.
    TextGame game("font 4=0x100000\nfont 0=3; 4+=0x10; 7=30; 3=0; 9=1\nfontinfo 3=1; 16=r");
    ASSERT_TRUE(game.run());
    const TextSlotStyle& s3 = game.e().text.slot_styles[3];
    EXPECT_EQ(s3.colour_1, 0x100010u);
    EXPECT_EQ(s3.size, 30u);
    EXPECT_EQ(s3.smooth, 0);
    EXPECT_EQ(s3.bold, 1u);
    EXPECT_EQ(game.r(), 0x100000);  // slot 0 and the message style are unchanged
    EXPECT_EQ(game.m().size, 20u);
    EXPECT_EQ(game.m().smooth, 1);
    EXPECT_EQ(game.e().text.fonts.current_slot, 0u);
}

TEST(FontSet, FontNumbersAndNames) {
    struct Case {
        const char* line;
        uint32_t slot_font;  // slot 2's list index afterwards
        Codes codes;
    };
    // Font numbers count from 1, so 1=3 picks list index 2. 1=0 reports 101010 and 1=4, past the
    // three-entry list, reports 101240. Both leave slot 2 on its default index 1.
    const Case cases[] = {
        {"font 0=2; 1=3", 2, {}},
        {"font 0=2; 1=1", 0, {}},
        {"font 0=2; 1=0", 1, {101010}},
        {"font 0=2; 1=4", 1, {101240}},
        {"font 0=2; 2=\"Western\"", 2, {}},
        {"font 0=2; 2=\"western\"", 1, {}},  // names match byte for byte only
        {"font 0=9; 1=1", 1, {}},            // a slot outside 0..7 leaves slot 0 current
    };
    for (const Case& c : cases) {
        TextGame game(c.line);
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.e().text.fonts.slot_font_index[2], c.slot_font) << c.line;
        EXPECT_EQ(game.codes(), c.codes) << c.line;
        EXPECT_EQ(game.e().text.fonts.current_slot, 0u) << c.line;
    }
    // A slot of 9 is ignored, so 1=3 lands on slot 0 instead.
    TextGame nine("font 0=9; 1=3");
    ASSERT_TRUE(nine.run());
    EXPECT_EQ(nine.e().text.fonts.slot_font_index[0], 2u);
}

TEST(FontQuery, EveryForm) {
    struct Case {
        const char* line;
        int64_t value;
    };
    const Case cases[] = {
        {"fontinfo 2=1; 16=r", 1},          {"fontinfo 3=1; 16=r", 0xFFFFFF}, {"fontinfo 4=1; 16=r", 0xFFFFFFFF},
        {"fontinfo 5=1; 16=r", 0},          {"fontinfo 6=1; 16=r", 20},       {"fontinfo 7=1; 16=r", 20},
        {"fontinfo 8=1; 16=r", 0},          {"fontinfo 9=1; 16=r", 3},        {"fontinfo 9=2; 16=r", 0},
        {"fontinfo 10=1; 16=r", 0},         {"fontinfo 12=1; 15=\"あ\"; 16=r", 20},
        {"fontinfo 12=1; 15=\"A\"; 16=r", 10}, {"fontinfo 13=1; 15=\"A\"; 16=r", 20},
        {"fontinfo 12=1; 16=r", 0},         {"fontinfo 11=1; 0=3; 16=r", 1},  {"fontinfo 11=1; 0=2; 16=r", 0},
        {"fontinfo 16=r", 0},
    };
    for (const Case& c : cases) {
        // r is preset to 77 so each case shows the query wrote it. The last case shows that
        // fontinfo with no field selected still writes 0.
        TextGame game(std::string("let 0 = r; 1 = 77\n") + c.line);
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.r(), c.value) << c.line;
        EXPECT_TRUE(game.codes().empty()) << c.line;
    }
}

TEST(FontQuery, FaceNamesByNumberOrSlot) {
    // Here key 0 is a font number: 3 names Western and 4 reports 101240 and stops the task before
    // r becomes 3.
    TextGame game("fontinfo 1=1; 16=s\nlet 0 = r; 1 = 1\nfontinfo 1=1; 0=3; 16=s\nlet 0 = r; 1 = 2\nfontinfo 1=1; 0=4; 16=s\nlet 0 = r; 1 = 3");
    TextGame first("fontinfo 1=1; 16=s");
    ASSERT_TRUE(first.run());
    EXPECT_EQ(first.g().text_var("s"), sj("ＭＳ 明朝"));  // slot 0's default face
    ASSERT_TRUE(game.run());
    EXPECT_EQ(game.g().text_var("s"), "Western");
    EXPECT_EQ(game.r(), 2);  // the third query stopped the task
    EXPECT_EQ(game.codes(), Codes{101240});
    TextGame zero("fontinfo 11=1; 0=0; 16=r");
    ASSERT_TRUE(zero.run());
    EXPECT_EQ(zero.codes(), Codes{101010});
}

TEST(TextSettings, LayerKeysDelayAndFlags) {
    // textset 1=0 turns the typewriter off, which textinfo field 1 then reads back as 0. Keys 17
    // to 19 at 0 clear the three end flags.
    TextGame game("textset 0=\"msg\"; 1=0; 2=0; 3=65; 4=5000; 5=-3; 9=1; 10=40; 17=0; 18=0; 19=0\n"
                  "textinfo 1=1; 8=r");
    ASSERT_TRUE(game.run());
    EXPECT_EQ(game.m().text_layer, game.msg_layer());
    EXPECT_EQ(layer_body(game.msg_layer())->is_message_layer, 1);
    EXPECT_EQ(game.e().text.message_key_bindings, (std::array<int32_t, 8>{1023, 65, 1023, 1023, 17, 1023, 1023, 1}));
    EXPECT_EQ(game.m().delay, 40u);
    EXPECT_EQ(game.m().end_flag_r + game.m().end_flag_p + game.m().end_flag_c, 0u);
    EXPECT_EQ(game.m().typewriter, 0);
    EXPECT_EQ(game.r(), 0);
}

TEST(TextSettings, TextLayerThatIsNotThere) {
    struct Case {
        const char* path;
        Codes codes;
    };
    // A plain name is resolved under W0 and a leading colon gives a full path, so ':W0/msg' finds
    // the same layer. A missing folder reports a different code from a missing leaf or a trailing
    // slash.
    const Case cases[] = {{"nothere", {101250}}, {"nofolder/x", {100230}}, {"msg/", {101250}}, {":W0/msg", {}}};
    for (const Case& c : cases) {
        TextGame game(std::string("textset 0=\"msg\"\ntextset 0=\"") + c.path + "\"");
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.codes(), c.codes) << c.path;
        // The old layer lost its flag even when the lookup failed.
        EXPECT_EQ(layer_body(game.msg_layer())->is_message_layer, c.codes.empty() ? 1 : 0) << c.path;
    }
}

TEST(TextSettings, ControlOpsAndClear) {
    struct Case {
        const char* line;
        const char* ops;
        bool yielded;
    };
    // Keys 11 to 14 queue R, P, r and p, and 11=2 queues nothing. 15 queues C and yields while the
    // typewriter is on, but not with it off. 16 empties the printed block. r stays 0 only when the
    // task yielded before the let.
    const Case cases[] = {
        {"textset 11=1; 12=1; 13=1; 14=1", "RPrp", false},
        {"textset 15=1; 11=1", "C", true},
        {"textset 1=0\ntextset 15=1; 11=1", "CR", false},
        {"print 0 \"ab\"\ntextset 16=1", "", false},
        {"textset 11=2", "", false},
    };
    for (const Case& c : cases) {
        TextGame game(std::string(c.line) + "\nlet 0 = r; 1 = 1");
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.ops(), c.ops) << c.line;
        EXPECT_EQ(game.r(), c.yielded ? 0 : 1) << c.line;
    }
}

TEST(TextInfo, EachField) {
    const char* fields[] = {"1", "2", "3", "4", "5", "6", "7"};
    const int64_t values[] = {1, 7, 9, 0, 1, 0, 1};
    for (int k = 0; k < 7; ++k) {
        // textset 18=0 comes first in every case. The pen is set between run(0) and the frame, so
        // fields 2 and 3 read 7 and 9.
        TextGame game(std::string("textset 18=0\nlet 0 = r; 1 = 55\ntextinfo ") + fields[k] + "=1; 8=r");
        game.run(0);
        game.m().pen_x = 7, game.m().pen_y = 9;
        game.g().run_frames(1);
        EXPECT_EQ(game.r(), values[k]) << fields[k];
    }
    // With no field selected textinfo leaves r untouched, unlike fontinfo.
    TextGame none("let 0 = r; 1 = 55\ntextinfo 8=r");
    ASSERT_TRUE(none.run());
    EXPECT_EQ(none.r(), 55);
}

TEST(Print, ValueForms) {
    struct Case {
        const char* line;
        std::string text;
        std::string ops;
    };
    // printvalue formats a double with six decimals and turns a tab or a half-width katakana byte
    // into a space. print keeps literal bytes, including ';'.
    const Case cases[] = {
        {"printvalue 0:d=1.5", "1.500000", "11111111"},
        {"printvalue 0=-42", "-42", "111"},
        {"printvalue 0=\"a\\tb\" + str(7)", "a b7", "1111"},
        {"printvalue 0=\"xｱ\"", "x ", "11"},  // a half-width katakana byte
        {"printvalue 0=\"あA\"", sj("あA"), "21"},
        {"print 0 \"xｱ\\t\"", "x\xB1\t", "111"},  // literals keep every byte
        {"print 0 \"漢字\"", sj("漢字"), "22"},
        {"print 0 \"a;b\"\nprint 0 \"c\"", "a;bc", "1111"},
    };
    for (const Case& c : cases) {
        TextGame game(std::string("textset 10=40\n") + c.line);
        ASSERT_TRUE(game.run());
        EXPECT_EQ(game.text(), c.text) << c.line;
        EXPECT_EQ(game.ops(), c.ops) << c.line;
        for (size_t i = 0; i < c.ops.size(); ++i)
            EXPECT_EQ(game.m().op_delay[i], c.ops[i] == '2' ? 40u : 20u) << c.line;
        EXPECT_TRUE(game.codes().empty()) << c.line;
    }
}

TEST(Print, TheBlockLimit) {
    struct Case {
        const char* line;
        int32_t before;
        Codes codes;
        int32_t added;
    };
    // From 8180, print may add 10 characters to reach 8190, but printvalue fails at 10 and
    // succeeds at 9. A failing line adds nothing at all, not a partial string.
    const Case cases[] = {
        {"print 0 \"0123456789\"", 8180, {}, 10},
        {"print 0 \"0123456789A\"", 8180, {102000}, 0},
        {"printvalue 0=\"0123456789\"", 8180, {102000}, 0},
        {"printvalue 0=\"012345678\"", 8180, {}, 9},
        {"printvalue 0=s", 0, {102030}, 0},
    };
    for (const Case& c : cases) {
        // s holds 1025 bytes for the last case, which fails with its own code even from an empty
        // block.
        TextGame game(std::string("let 0 = s; 1 = \"") + std::string(1025, 'x') + "\"\n" + c.line);
        game.run(0);
        game.m().char_count = c.before;
        game.g().run_frames(1);
        EXPECT_EQ(game.codes(), c.codes) << c.line;
        EXPECT_EQ(game.m().char_count, c.before + c.added) << c.line;
    }
}

TEST(MessageEnd, WithTheTypewriterOffTheTaskGoesOnAndTheBlockIsDropped) {
    TextGame game("textset 1=0\nprint 0 \"ab\"\nmsgend\nlet 0 = r; 1 = 1");
    ASSERT_TRUE(game.run());
    // Without the typewriter, msgend queues only E and holds the task for this frame; the next
    // frame runs the let and empties both buffers.
    EXPECT_EQ(game.ops(), "11E");
    EXPECT_EQ(game.r(), 0);
    game.g().run_frames(1);
    EXPECT_EQ(game.r(), 1);
    EXPECT_EQ(game.ops(), "");
    EXPECT_EQ(game.text(), "");
}

TEST(MessageEnd, TypesTheBlockAndWaitsForEnter) {
    TextGame game("textset 0=\"msg\"\nprint 0 \"あい\"\nmsgend 3=1\nlet 0 = r; 1 = 1\nlet 0 = s; 1 = $70");
    ASSERT_TRUE(game.run());
    // msgend 3=1 queues C, R and P before E, after the two two-byte character ops.
    EXPECT_EQ(game.ops(), "22CRPE");
    EXPECT_EQ(game.m().op_size[3], 20);  // the 'R' carries the size; 'C' and 'P' nothing
    EXPECT_EQ(game.m().op_size[2], 0);
    TaskContext* t = game.g().task("SYSTEM");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->message_word_a, 0x00010003u);  // id 3, type 1 of the first record
    game.g().run_frames(3);
    EXPECT_EQ(game.r(), 0);
    EXPECT_EQ(game.m().at_click, 1);
    // Key 13 is held for one frame and released the next; r is read only after the release frame.
    game.e().windows.input.key_counter[13] = 1;
    game.g().run_frames(1);
    game.e().windows.input.key_counter[13] = 0;
    game.g().run_frames(1);
    EXPECT_EQ(game.r(), 1);
    EXPECT_EQ(game.g().text_var("s"), "");  // the block was cleared before the task went on
    EXPECT_TRUE(game.codes().empty());
}

TEST(MessageBuffers, SystemVariablesReadAndWriteThem) {
    TextGame game("print 0 \"ab\"\nlet 0 = s; 1 = $70 + $71\nlet 0 = $70; 1 = \"xyz\"");
    ASSERT_TRUE(game.run());
    // Reading $70 and $71 concatenates the text "ab" and its ops "11". Writing $70 replaces the
    // text but leaves char_count at 2.
    EXPECT_EQ(game.g().text_var("s"), "ab11");
    EXPECT_EQ(game.text(), "xyz");
    EXPECT_EQ(game.m().char_count, 2);
}

}  // namespace
}  // namespace text_commands_test
}  // namespace vantox
