// The typewriter over ticks of the settable clock: per-character delays, click waits, the
// advance and skip keys, page clears, Japanese line breaking and the release of the task.
#include "script/task.h"
#include "text_fixture.h"

namespace vantox {
namespace typewriter_test {
namespace {

using test::sj;

struct Typewriter : test::TextFixture {
    TaskContext task;
    ObjectNode* text_layer = nullptr;

    void SetUp() override { setup(200, 100); }
    void setup(int32_t w, int32_t h) {
        start();
        text_layer = layer("W0/msg", w, h);
        set_text_layer(e(), text_layer);
    }
    MessageState& m() { return e().text.message; }

    // Appends printed text (UTF-8) or control letters ("#C" appends a click wait).
    void add(std::string_view utf8) {
        if (utf8.size() == 2 && utf8[0] == '#') {
            append_control_op(e(), utf8[1]);
            return;
        }
        append_message_text(e(), sj(utf8), false);
    }
    void end_block() {
        append_message_op(e(), 'E', 0, 0);
        task.waiting_for_text = 1;
    }
    void tick(uint32_t ms = 0) {
        clock.advance(ms);
        update_message_wait(e(), task);
    }
    void key(int32_t index, int64_t counter) { e().windows.input.key_counter[size_t(index)] = counter; }
    bool inked(int x, int y) { return pixel(text_layer, x, y) >> 24 == 255; }
    size_t drawn() { return fonts.drawn.size(); }
};

TEST_F(Typewriter, DelaysPerCharacterAndTheFirstGlyphAtOnce) {
    m().delay = 40;
    add("あいAB");
    end_block();
    tick();
    EXPECT_EQ(drawn(), 1u);
    tick(39);
    EXPECT_EQ(drawn(), 1u);
    tick(1);
    EXPECT_EQ(drawn(), 2u);
    tick(19);
    EXPECT_EQ(drawn(), 2u);
    tick(1);
    EXPECT_EQ(drawn(), 3u);
    EXPECT_EQ(task.waiting_for_text, 1);
    tick(20);
    EXPECT_EQ(drawn(), 4u);
    EXPECT_EQ(task.waiting_for_text, 0);  // the 'E' ran in the same step
}

TEST_F(Typewriter, ALongFrameDrawsTheGlyphsThatFellBehindInABurst) {
    m().delay = 40;
    add("あいうえおかきく");
    end_block();
    tick();
    EXPECT_EQ(drawn(), 1u);
    tick(200);
    EXPECT_EQ(drawn(), 6u);
    tick(39);
    EXPECT_EQ(drawn(), 6u);
    tick(1);
    EXPECT_EQ(drawn(), 7u);
}

TEST_F(Typewriter, EnterShowsUpToTheClickWaitAndThenResumes) {
    m().delay = 1000;
    add("あいう");
    add("#C");
    add("え");
    end_block();
    tick();
    EXPECT_EQ(drawn(), 1u);
    key(13, 1);  // pressed in this tick
    tick();
    key(13, 2);
    tick();
    EXPECT_EQ(drawn(), 3u);
    EXPECT_EQ(m().at_click, 1);
    tick(5000);
    EXPECT_EQ(drawn(), 3u);  // waits at the click for ever
    key(13, 1);
    tick();
    EXPECT_EQ(m().at_click, 0);
    key(13, 0);
    tick();
    EXPECT_EQ(drawn(), 3u);  // the glyph after the wait takes its delay from the resume
    tick(1000);
    EXPECT_EQ(drawn(), 4u);
    EXPECT_EQ(task.waiting_for_text, 0);
}

TEST_F(Typewriter, HoldingTheSkipKeyPassesEveryClickWait) {
    m().delay = 1000;
    for (const char* c : {"あ", "#C", "い", "#C", "う", "#C", "え"}) add(c);
    end_block();
    key(17, 30);  // Ctrl held
    int ticks = 0;
    while (task.waiting_for_text && ticks < 10) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(drawn(), 4u);
    EXPECT_LE(ticks, 4);
    EXPECT_EQ(task.waiting_for_text, 0);
}

TEST_F(Typewriter, KeyBindingsChooseTheKeys) {
    e().text.message_key_bindings = {kNoKey, kNoKey, kNoKey, 65, kNoKey, kNoKey, kNoKey, kNoKey};
    add("あ");
    add("#C");
    add("い");
    end_block();
    tick();
    key(1, 1);
    key(13, 1);
    key(17, 5);
    tick();
    EXPECT_EQ(m().at_click, 1);  // the default keys no longer act
    key(65, 1);
    tick();
    EXPECT_EQ(m().at_click, 0);
}

TEST_F(Typewriter, LineAndPageOps) {
    add("あ");
    add("#R");
    add("い");
    add("#P");
    add("う");
    end_block();
    tick();
    // 'P' cleared the layer after the first line; only "う" at the top-left is left.
    EXPECT_TRUE(inked(0, 0));
    EXPECT_FALSE(inked(0, 20));
    EXPECT_EQ(m().pen_x, 20);
    EXPECT_EQ(m().pen_y, 0);
    EXPECT_EQ(drawn(), 3u);
}

// Where each glyph is drawn on a layer 200 wide with size 20: (text, pen x, cells inked).
TEST_F(Typewriter, JapaneseLineBreaking) {
    struct Case {
        const char* text;
        int32_t pen_x;
        std::vector<std::pair<int, int>> cells;  // top-left corners, in order
    };
    const Case cases[] = {
        {"「", 150, {{0, 20}}},                    // would end the line: moves down
        {"あ", 150, {{150, 0}}},                   // room for it and about one more
        {"「", 100, {{100, 0}}},                   // before the look-ahead zone
        {"。", 170, {{170, 0}}},                   // last glyph that fits: kept here
        {"ァ", 170, {{170, 0}}},                   // a small kana (trail byte '@')
        {"あ", 170, {{0, 20}}},                    // any other character wraps
        {"A", 170, {{0, 20}}},                     // and every one-byte character
        {"A", 150, {{150, 0}}},                    // no look-ahead for one-byte characters
        {"あ", 190, {{0, 20}}},                    // does not fit at all
        {"！？あ", 150, {{150, 0}, {170, 0}, {0, 20}}},  // the pair stays together
        {"！あ", 150, {{150, 0}, {0, 20}}},         // "！" alone is drawn normally
        {"あ。", 150, {{150, 0}, {170, 0}}},
        {"ああ「あ", 110, {{110, 0}, {130, 0}, {0, 20}, {20, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setup(200, 100);
        m().pen_x = c.pen_x;
        add(c.text);
        end_block();
        tick();
        EXPECT_EQ(task.waiting_for_text, 0);
        for (auto [x, y] : c.cells) EXPECT_TRUE(inked(x, y)) << x << "," << y;
        size_t cells = 0;
        for (int y = 0; y < 100; y += 20)
            for (int x = 0; x < 200; x += 10)
                if (inked(x, y)) ++cells;
        size_t expected = 0;
        for (const char* p = c.text; *p;) {
            bool two = uint8_t(*p) >= 0x80;
            expected += two ? 2 : 1;  // ten-pixel columns each glyph covers
            p += two ? 3 : 1;
        }
        EXPECT_EQ(cells, expected);
    }
}

TEST_F(Typewriter, TextBelowTheLastLineIsSkippedButItsOpsRun) {
    m().delay = 40;
    m().pen_y = 80;
    add("あい");
    add("#P");
    add("う");
    end_block();
    tick();
    EXPECT_EQ(drawn(), 0u);
    tick(40);  // the glyph ops still take their delays
    EXPECT_EQ(task.waiting_for_text, 1);
    tick(40);
    EXPECT_EQ(task.waiting_for_text, 0);
    // After the page clear the skipped text is not read again.
    EXPECT_EQ(drawn(), 0u);
    EXPECT_EQ(m().op_count, 0);
}

TEST_F(Typewriter, AnEmptyBlockIsReleasedWithoutClearing) {
    set_message_buffer_text(e(), 70, "kept");
    task.waiting_for_text = 1;
    tick();
    EXPECT_EQ(task.waiting_for_text, 0);
    EXPECT_EQ(message_buffer_text(e(), 70), "kept");
}

TEST_F(Typewriter, WithoutATextLayerTheTaskIsReleased) {
    add("あ");
    add("#C");
    end_block();
    set_text_layer(e(), nullptr);
    tick();
    EXPECT_EQ(task.waiting_for_text, 0);
    EXPECT_EQ(m().op_count, 0);
    EXPECT_EQ(drawn(), 0u);
}

TEST_F(Typewriter, DeletingTheTextLayerReleasesTheWaitingTask) {
    add("あい");
    add("#C");
    end_block();
    tick();
    EXPECT_EQ(m().at_click, 1);
    EXPECT_EQ(layer_body(text_layer)->is_message_layer, 1);
    free_layer_node(e(), text_layer);
    EXPECT_EQ(m().text_layer, nullptr);
    tick();
    EXPECT_EQ(task.waiting_for_text, 0);
}

TEST_F(Typewriter, AnUnknownOpIsAFatalError) {
    append_message_op(e(), 'Z', 20, 20);
    end_block();
    tick();
    EXPECT_EQ(codes(), std::vector<int32_t>{900010});
    EXPECT_EQ(task.waiting_for_text, 1);
}

TEST_F(Typewriter, BlocksHoldAtMost8191OpsAnd8190Bytes) {
    std::string text(9000, 'a');
    append_message_text(e(), text, false);
    EXPECT_EQ(m().char_count, kMessageTextMax);
    EXPECT_EQ(m().op_count, kMessageTextMax);
    EXPECT_TRUE(append_control_op(e(), 'R'));
    EXPECT_FALSE(append_control_op(e(), 'R'));
    EXPECT_EQ(m().op_count, kMessageOpMax);
    EXPECT_EQ(message_buffer_text(e(), 71).size(), size_t(kMessageOpMax));
    EXPECT_EQ(message_buffer_text(e(), 70).size(), size_t(kMessageTextMax));
}

TEST_F(Typewriter, LongDelaysAndLargeSizesKeepTheirValues) {
    m().delay = 100000;  // past 16 bits
    m().size = 40000;
    add("あい");
    EXPECT_EQ(m().op_delay[1], 100000u);
    EXPECT_EQ(m().op_size[1], 40000);
    end_block();
    tick();
    tick(99999);
    EXPECT_EQ(m().char_index, 2);  // the first glyph's op ran, drawing nothing at that size
    EXPECT_EQ(task.waiting_for_text, 1);
    tick(1);
    EXPECT_EQ(task.waiting_for_text, 0);
}

}  // namespace
}  // namespace typewriter_test
}  // namespace vantox
