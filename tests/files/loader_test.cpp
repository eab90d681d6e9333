/*
 * Tests of loading game files through load_file and resolve_resource, run on the GameFolder
 * fixture. The Loader fixture wraps load_file, keeps the source kind of the last load and can fill
 * preload tables. Between them, the tests cover the order in which preloaded tables, compiler
 * files, loose host files and pack entries are searched, and how loose names are matched.
 * PackEntries writes a one-entry pack, lets a lambda damage bytes at offsets taken from the
 * writer's layout, and only then builds the pack index. Each test checks the return value, the
 * loaded bytes, the report codes and, for pack damage, the log.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/byte_reader.h"
#include "files/loader.h"
#include "files/pack.h"
#include "files_fixture.h"

namespace vantox::test {
namespace loader_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Loader : public GameFolder {
protected:
    // result and contents of load_file with search.
    std::pair<int, std::string> load(std::string_view name, uint8_t report = 1) {
        FileLoadRecord rec;
        int r = load_file(e(), rec, name, report, 1);
        // Each load checks that the recorded size agrees with the bytes actually held, whatever
        // the result.
        EXPECT_EQ(rec.size, rec.data.size());
        last_kind_ = rec.source_kind;
        return {r, std::string(rec.data.begin(), rec.data.end())};
    }
    void preload(int table, std::string name, std::string_view data) {
        PreloadTable& t = e().files.preload_tables[size_t(table)];
        // Each call fills the next slot of the table and advances count, so slots fill in call
        // order.
        PreloadSlot& s = t.entries[size_t(t.count++)];
        s.name = std::move(name);
        s.data = bytes_of(data);
        s.size = uint32_t(data.size());
    }
    SourceKind last_kind_ = SourceKind::None;
};

TEST_F(Loader, SourcesAreSearchedInOrder) {
    write_pack("data.vpf", {entry("a.txt", "pack"), entry("b.txt", "pack"), entry("c.txt", "pack"), entry("d.txt", "pack")});
    write("a.txt", bytes_of("loose"));
    write("b.txt", bytes_of("loose"));
    write("c.txt", bytes_of("loose"));
    // The pack is indexed after it is written; entries written later would not be seen.
    ASSERT_EQ(build_pack_index(e()), 0);
    // Upper-case names here and in "B.txt" below still match the lower-case loads, so these
    // sources also match names ignoring case.
    preload(2, "A.TXT", "preloaded");
    e().files.compiler_files.push_back({"a.txt", bytes_of("compiler")});
    e().files.compiler_files.push_back({"B.txt", bytes_of("compiler")});
    EXPECT_EQ(load("a.txt"), std::make_pair(0, std::string("preloaded")));
    EXPECT_EQ(last_kind_, SourceKind::Preloaded);
    EXPECT_EQ(load("b.txt"), std::make_pair(0, std::string("compiler")));
    EXPECT_EQ(last_kind_, SourceKind::Compiler);
    EXPECT_EQ(load("c.txt"), std::make_pair(0, std::string("loose")));
    EXPECT_EQ(last_kind_, SourceKind::Loose);
    EXPECT_EQ(load("d.txt"), std::make_pair(0, std::string("pack")));
    EXPECT_EQ(last_kind_, SourceKind::Pack);
    EXPECT_THAT(report_codes(), IsEmpty());
}

TEST_F(Loader, MissingFilesAreReportedOnlyWhenAsked) {
    // With report 0 the missing file still gives -1, but nothing reaches the report list.
    EXPECT_EQ(load("none.txt", 0).first, -1);
    EXPECT_THAT(report_codes(), IsEmpty());
    EXPECT_EQ(load("none.txt", 1).first, -1);
    EXPECT_THAT(report_codes(), ElementsAre(104060));
}

TEST_F(Loader, LooseNamesMatchIgnoringCaseAndKeepTwoByteCharacters) {
    // "ソ" and "表" end in the byte '\'; the name must not be split there.
    write("BG/Title.PNG", bytes_of("title"));
    write("ソ/表.png", bytes_of("kanji"));
    write("empty.dat", {});
    // The backslash-separated, lower-case name finds the host file written as "BG/Title.PNG".
    EXPECT_EQ(load("bg\\title.png"), std::make_pair(0, std::string("title")));
    EXPECT_EQ(load("\x83\x5c\\\x95\x5c.png"), std::make_pair(0, std::string("kanji")));
    EXPECT_EQ(load("empty.dat"), std::make_pair(0, std::string()));
    EXPECT_EQ(load("bg", 0).first, -1);  // a folder is not a file
    EXPECT_EQ(load("bg\\title.png\\x", 0).first, -1);
    // Names differing only in case: the exact one, else the first in byte order.
    write("case.txt", bytes_of("lower"));
    write("CASE.txt", bytes_of("upper"));
    write("Case.txt", bytes_of("mixed"));
    // "case.txt" matches exactly. "cASE.txt" has no exact match, and in byte order "CASE.txt" <
    // "Case.txt" < "case.txt" because upper-case letters sort first, so the upper one wins.
    EXPECT_EQ(load("case.txt").second, "lower");
    EXPECT_EQ(load("cASE.txt").second, "upper");
    // A listing is refreshed when its folder changes.
    write("BG/New.png", bytes_of("new"));
    EXPECT_EQ(load("bg\\new.png"), std::make_pair(0, std::string("new")));
}

TEST_F(Loader, ExtensionOrderDecidesWhichResourceIsFound) {
    write_pack("data.vpf", {entry("bg\\title.png", "png in pack"), entry("se\\click.wav", "wav")});
    write("bg/title.jpg", bytes_of("jpg"));
    write("se/click.ogg", bytes_of("ogg"));
    ASSERT_EQ(build_pack_index(e()), 0);
    struct Case {
        std::array<uint8_t, 4> image_order;
        std::string name;
        ResourceLookup result;
        std::string found;
        uint8_t type;
    };
    constexpr auto found = ResourceLookup::found, missing = ResourceLookup::missing;
    // Going by the expected values, {2,1,...} finds the pack's png as type 2 and {3,1,...} finds
    // the loose jpg as type 3. A name with an extension is normalised, so "./" and "x/.." vanish,
    // and a GIF that does not exist is missing whatever the order.
    for (const Case& c : {Case{{2, 1, 0, 0}, "BG/Title", found, "bg\\title.png", 2},
                          Case{{3, 1, 0, 0}, "BG/Title", found, "bg\\title.jpg", 3},
                          Case{{2, 4, 9, 0}, "BG/Title", missing, "", 0},
                          Case{{0, 0, 0, 0}, "bg/./x/../title.jpg", found, "bg\\title.jpg", 3},
                          Case{{1, 2, 3, 4}, "bg/title.GIF", missing, "", 0}}) {
        std::copy(c.image_order.begin(), c.image_order.end(), e().core.project.image_order);
        FileLoadRecord loc;
        std::string out;
        EXPECT_EQ(resolve_resource(e(), loc, out, c.name, 0), c.result) << c.name;
        EXPECT_EQ(out, c.found);
        EXPECT_EQ(loc.file_type, c.type);
        // The resolved name in out is fed back to load_file, reusing the same record.
        if (c.result == found) {
            EXPECT_EQ(load_file(e(), loc, out, 1, 0), 0);
            EXPECT_FALSE(loc.data.empty());
        }
    }
    // With sound order 2 then 1, the pack's wav is chosen over the loose ogg.
    e().core.project.sound_order[0] = 2;
    e().core.project.sound_order[1] = 1;
    FileLoadRecord loc;
    std::string out;
    EXPECT_EQ(resolve_resource(e(), loc, out, "se/click", 1), ResourceLookup::found);
    EXPECT_EQ(out, "se\\click.wav");
    EXPECT_EQ(loc.source_kind, SourceKind::Pack);
    EXPECT_EQ(loc.file_type, 5);
    EXPECT_EQ(resolve_resource(e(), loc, out, "se/click", 2), ResourceLookup::failed);
    EXPECT_THAT(report_codes(), IsEmpty());
}

class PackEntries : public Loader {
protected:
    // Writes a pack of one entry and returns its layout; mutate may change the file's bytes.
    void make(builder::PackWriterEntry en, const std::function<void(std::vector<uint8_t>&, const builder::PackLayoutEntry&)>& mutate) {
        std::vector<uint8_t> pack;
        std::vector<builder::PackLayoutEntry> layout;
        // The layout gives the positions of the entry's index record and of its data within the
        // pack bytes.
        ASSERT_TRUE(builder::write_pack({en}, pack, &layout));
        mutate(pack, layout[0]);
        // The damaged bytes are written as a plain host file, so build_pack_index reads them as
        // they are.
        write("data.vpf", pack);
        ASSERT_EQ(build_pack_index(e()), 0);
    }
};

std::string random_text(size_t n) {
    // A fixed seed gives the same text on every run.
    std::mt19937 rng(5);
    std::string s(n, ' ');
    for (char& c : s) c = char('a' + rng() % 26);
    return s;
}

TEST_F(PackEntries, DamagedStoredEntryIsRepaired) {
    std::string text = random_text(2500);
    // One byte 2100 bytes into the stored data is flipped; the load still returns the original
    // text and reports nothing.
    make(entry("a.bin", text), [](std::vector<uint8_t>& p, const auto& l) { p[l.data_position + 2100] ^= 0x5A; });
    EXPECT_EQ(load("a.bin"), std::make_pair(0, text));
    EXPECT_THAT(report_codes(), IsEmpty());
    EXPECT_THAT(read_log(), ::testing::HasSubstr("[a.bin] ファイルに破損が見つかりました。修復を試みます。"));
    EXPECT_THAT(read_log(), ::testing::HasSubstr("[a.bin] ファイルの修復に成功しました。"));
}

TEST_F(PackEntries, UnrepairableEntryIsRefusedAndFreed) {
    make(entry("a.bin", random_text(2500)), [](std::vector<uint8_t>& p, const auto& l) {
        // Two damaged bytes, at data offsets 7 and 1031, make the entry unrepairable: the load
        // gives -2 with no data.
        p[l.data_position + 7] ^= 1;
        p[l.data_position + 1024 + 7] ^= 1;
    });
    EXPECT_EQ(load("a.bin"), std::make_pair(-2, std::string()));
    EXPECT_THAT(report_codes(), ElementsAre(104100));
    EXPECT_THAT(read_log(), ::testing::HasSubstr("修復を試みます"));
    EXPECT_THAT(read_log(), ::testing::Not(::testing::HasSubstr("修復に成功")));
}

TEST_F(PackEntries, EntryWithoutRepairRecordIsRefused) {
    auto en = entry("a.bin", random_text(100));
    // The writer leaves out the repair record for this entry, so even one flipped bit is refused.
    en.repair = false;
    make(en, [](std::vector<uint8_t>& p, const auto& l) { p[l.data_position] ^= 1; });
    EXPECT_EQ(load("a.bin").first, -2);
    EXPECT_THAT(report_codes(), ElementsAre(104100));
    // No attempt is logged without a record: the log holds only the report's line.
    EXPECT_THAT(read_log(), ::testing::Not(::testing::HasSubstr("修復")));
    EXPECT_THAT(read_log(), ::testing::HasSubstr("error 104100: "));
}

TEST_F(PackEntries, ZlibEntries) {
    std::string text = random_text(5000);
    // Inflates cleanly: the checksum is not looked at.
    make(entry("z.bin", text, true), [](std::vector<uint8_t>& p, const auto& l) {
        // Only the stored checksum is damaged; the stream itself still inflates to the full text.
        p[l.index_position + 4 + 1 + 5 + 2 + 12] ^= 0xFF;  // Adler-32 of the entry
    });
    EXPECT_EQ(load("z.bin"), std::make_pair(0, text));
    EXPECT_THAT(report_codes(), IsEmpty());
}

TEST_F(PackEntries, DamagedZlibStreamIsRepairedThenInflated) {
    std::string text = random_text(5000);
    // The compressed stream itself is damaged here; the repair has to restore it before inflating.
    make(entry("z.bin", text, true), [](std::vector<uint8_t>& p, const auto& l) { p[l.data_position + 40] ^= 0xFF; });
    EXPECT_EQ(load("z.bin"), std::make_pair(0, text));
}

TEST_F(PackEntries, ZlibEntryThatInflatesShortIsDamaged) {
    make(entry("z.bin", "short text", true), [](std::vector<uint8_t>& p, const auto& l) {
        // The stated unpacked size becomes 11 while the stream inflates to 10 bytes, and that
        // mismatch alone gives -2.
        put_u32(p.data() + l.index_position + 4 + 1 + 5 + 2, 11);  // one more than the text
    });
    EXPECT_EQ(load("z.bin"), std::make_pair(-2, std::string()));
    EXPECT_THAT(report_codes(), ElementsAre(104100));
}

TEST_F(PackEntries, EntryHeadersAreCheckedAgainstThePack) {
    // Offsets in an entry of name "a.bin" (n 5): data header at index + 4 + 1 + 5 + 1.
    const size_t header = 4 + 1 + 5 + 1;
    struct Case {
        const char* what;
        size_t field;  // from the data header
        uint32_t value;
        int result;
        int32_t code;
    };
    // Field 0 is one byte; the other fields are 32-bit values written at the given offset after
    // the data header.
    for (Case c : {Case{"unknown compression", 0, 7, -3, 901040}, Case{"data beyond the pack", 9, 0xFFFFFF00u, -2, 104100},
                   Case{"stored size differs from unpacked", 1, 50, -2, 104100},
                   Case{"huge unpacked size", 1, 0xFFFFFFF0u, -2, 104100}}) {
        // Each case starts from an empty folder and a fresh engine, so report_codes holds only
        // this case's code.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        reset_engine();
        make(entry("a.bin", "0123456789"), [&](std::vector<uint8_t>& p, const auto& l) {
            if (c.field == 0) p[l.index_position + header] = uint8_t(c.value);
            else put_u32(p.data() + l.index_position + header + c.field, c.value);
        });
        EXPECT_EQ(load("a.bin"), std::make_pair(c.result, std::string())) << c.what;
        EXPECT_THAT(report_codes(), ElementsAre(c.code)) << c.what;
    }
}

TEST_F(Loader, PackThatVanishedIsReported) {
    write_pack("data.vpf", {entry("a.txt", "x")});
    ASSERT_EQ(build_pack_index(e()), 0);
    // The pack is removed after indexing, so the index still lists a.txt.
    std::filesystem::remove(root_ / "data.vpf");
    // Without reporting the failed read is silent; with it, code 901040 is recorded, while the
    // result is -1 both times.
    EXPECT_EQ(load("a.txt", 0).first, -1);
    EXPECT_THAT(report_codes(), IsEmpty());
    EXPECT_EQ(load("a.txt", 1).first, -1);
    EXPECT_THAT(report_codes(), ElementsAre(901040));
}

}  // namespace
}  // namespace loader_test
}  // namespace vantox::test
