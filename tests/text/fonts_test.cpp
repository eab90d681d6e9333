// The installed-font list and the slots: default faces, byte-exact names (listed or other),
// checked indexes.
#include "text/glyph.h"
#include "text_fixture.h"

namespace vantox {
namespace fonts_test {
namespace {

using test::sj;

struct FontList : test::TextFixture {};

TEST_F(FontList, DefaultFaceIsTheFirstOfThePreferredNamesThatIsInstalled) {
    struct Case {
        const char* what;
        std::vector<std::string> installed;  // UTF-8
        const char* expected;                // every slot's face
    };
    const Case cases[] = {
        {"first preferred face missing", {"Arial", "標準ゴシック", "ＭＳ 明朝"}, "標準ゴシック"},
        {"the first one installed", {"ＭＳ 明朝", "ＭＳ Ｐゴシック", "ＭＳ ゴシック"}, "ＭＳ ゴシック"},
        {"only the last", {"Arial", "標準明朝"}, "標準明朝"},
        {"none: the first entry", {"Arial", "Courier"}, "Arial"},
        {"a name differing in width or case never matches", {"MS ゴシック", "ｍｓ ゴシック", "Ｘ"}, "MS ゴシック"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<InstalledFont> list;
        for (const std::string& n : c.installed) list.push_back({sj(n), 0, 1});
        start(list);
        for (uint32_t slot = 0; slot < 8; ++slot) {
            set_font_slot(e(), slot);
            EXPECT_EQ(get_current_font_name(e()), sj(c.expected)) << slot;
        }
        set_font_slot(e(), 0);
    }
}

TEST_F(FontList, AFaceListedForTwoScriptsIsFoundAtItsFirstEntry) {
    start({{"Other", 1, 1}, {sj("ＭＳ ゴシック"), 1, 1}, {sj("ＭＳ ゴシック"), 0, 1}});
    EXPECT_EQ(get_font_count(e()), 3);
    EXPECT_EQ(get_current_font_index(e()), 1u);
    EXPECT_EQ(get_font_script_flag(e(), 1), 1);
    EXPECT_EQ(get_font_script_flag(e(), 2), 0);
    EXPECT_EQ(select_font_by_name(e(), "Other"), 1);
    EXPECT_EQ(get_current_font_index(e()), 0u);
    EXPECT_EQ(select_font_by_name(e(), "other"), 0);
    EXPECT_EQ(get_current_font_index(e()), 0u);
}

// A family listed under one name is found by its others too: its entry becomes the slot's font
// (the name read back is the listed one) and the face is made by the name asked for, which for
// a condensed face of a family is not the family's own face.
TEST_F(FontList, AFaceIsFoundByAnyOfItsNames) {
    start({{"Other", 1, 2, {"Shared"}},
           {sj("IPA Pゴシック"), 0, 2, {"IPAPGothic", "Sans Condensed"}},
           {sj("IPA Pゴシック"), 1, 2, {"IPAPGothic"}},
           {"Shared", 1, 2}});
    struct Case {
        const char* name;  // UTF-8
        int found;         // select_font_by_name's result
        uint32_t index;    // the slot's entry afterwards (it starts on 0)
        const char* made;  // the name the face is made by
    };
    const Case cases[] = {
        {"IPAPGothic", 1, 1, "IPAPGothic"},
        {"Sans Condensed", 1, 1, "Sans Condensed"},
        {"IPA Pゴシック", 1, 1, "IPA Pゴシック"},
        {"Shared", 1, 3, "Shared"},  // a listed name before another entry's other name
        {"ipapgothic", 0, 0, "Other"},
        {"IPA", 0, 0, "Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_font_slot(e(), 2);
        ASSERT_EQ(set_slot_font_index(e(), 0), 1);
        EXPECT_EQ(select_font_by_name(e(), sj(c.name)), c.found);
        EXPECT_EQ(get_current_font_index(e()), c.index);
        EXPECT_EQ(get_current_font_name(e()), get_font_name(e(), c.index));
        int32_t w = 0, h = 0;
        fonts.opened.clear();
        e().text.canvases[2].face.reset();  // made afresh, as at the slot's first glyph
        ASSERT_EQ(render_glyph(e(), "A", 20, 0, 0, w, h), 0);
        ASSERT_EQ(fonts.opened.size(), 1u);
        EXPECT_EQ(fonts.opened[0], sj(c.made));
        // Slot 0 keeps its own face and the name it is made by.
        set_font_slot(e(), 0);
        EXPECT_EQ(get_current_face_name(e()), "Other");
    }
    // Choosing the entry by number makes the face by the entry's name again.
    set_font_slot(e(), 2);
    ASSERT_EQ(select_font_by_name(e(), "IPAPGothic"), 1);
    ASSERT_EQ(set_slot_font_index(e(), 1), 1);
    EXPECT_EQ(get_current_face_name(e()), sj("IPA Pゴシック"));
}

TEST_F(FontList, PitchFlagsFromThePitchBits) {
    start({{"a", 0, 0}, {"b", 0, 1}, {"c", 0, 2}, {"d", 0, 3}});
    const int expected[] = {1, 0, 1, -1};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(set_slot_font_index(e(), i), 1);
        EXPECT_EQ(get_current_font_pitch(e()), expected[i]) << i;
    }
}

TEST_F(FontList, SlotsAndIndexesOutsideTheirRangesChangeNothing) {
    start({{"a", 0, 1}, {"b", 1, 1}});
    EXPECT_EQ(set_slot_font_index(e(), 2), 0);
    EXPECT_EQ(set_slot_font_index(e(), -1), 0);
    EXPECT_EQ(get_current_font_index(e()), 0u);
    EXPECT_EQ(set_slot_font_index(e(), 1), 1);
    EXPECT_EQ(get_current_font_name(e()), "b");
    set_font_slot(e(), 3);
    EXPECT_EQ(get_current_font_name(e()), "a");  // each slot keeps its own face
    set_font_slot(e(), 8);
    set_font_slot(e(), -1);
    EXPECT_EQ(e().text.fonts.current_slot, 3u);
    EXPECT_EQ(get_font_name(e(), 2), "");
    EXPECT_EQ(get_font_name(e(), -5), "");
    EXPECT_EQ(get_font_script_flag(e(), 9), 1);
}

TEST_F(FontList, AMachineWithoutFontsStillHasOneUsableEntry) {
    start({});
    EXPECT_EQ(get_font_count(e()), 1);
    EXPECT_EQ(get_current_font_name(e()), "");
    EXPECT_EQ(get_current_font_pitch(e()), 1);
    // The platform is asked for its best face for the empty name, and draws with it.
    int32_t w = 0, h = 0;
    EXPECT_EQ(render_glyph(e(), "A", 20, 0, 0, w, h), 0);
    ASSERT_EQ(fonts.opened.size(), 1u);
    EXPECT_EQ(fonts.opened[0], "");
    EXPECT_EQ(w, 13);  // ink up to x 9, plus 4
}

}  // namespace
}  // namespace fonts_test
}  // namespace vantox
