/*
 * Checks how build_pack_index turns the .vpf files under a GameFolder root into one sorted index
 * that load_file reads through. Each test writes packs, runs the build, then checks its return
 * value, the files state, the contents loaded back and the codes from report_codes. Cases that
 * reuse the fixture first empty root_ and call reset_engine, so no pack or report from an earlier
 * case is counted. model_index restates the duplicate rule entry by entry, and a seeded random
 * test compares the engine's sorted CRC, pack and position vectors with that model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "base/byte_reader.h"
#include "base/crc32.h"
#include "base/format_constants.h"
#include "files/loader.h"
#include "files/pack.h"
#include "files_fixture.h"

namespace vantox::test {
namespace pack_index_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// load returns an entry's bytes as text, or "<failed>" when load_file returns nonzero, so a test
// can compare contents and failures in one EXPECT.
class PackIndex : public GameFolder {
protected:
    std::string load(std::string_view name) {
        FileLoadRecord rec;
        if (load_file(e(), rec, name, 1, 1) != 0) return "<failed>";
        return std::string(rec.data.begin(), rec.data.end());
    }
};

TEST_F(PackIndex, UpdatePacksReplaceEntriesInOrder) {
    write_pack("data.vpf", {entry("vtbin\\vtc.vbn", "plain"), entry("keep.txt", "kept")});
    write_pack("pac/update3.vpf", {entry("vtbin\\vtc.vbn", "three")});
    write_pack("update1.vpf", {entry("vtbin\\vtc.vbn", "one", true)});
    ASSERT_EQ(build_pack_index(e()), 0);
    EXPECT_EQ(e().files.pack_count, 3);
    EXPECT_EQ(e().files.pack_paths[1], ".\\update1.vpf");
    EXPECT_EQ(e().files.pack_paths[2], ".\\pac\\update3.vpf");
    EXPECT_EQ(load("vtbin\\vtc.vbn"), "three");
    EXPECT_EQ(load("keep.txt"), "kept");
    EXPECT_THAT(report_codes(), IsEmpty());
}

// Two packs whose names are not update packs may not share a name: the build returns -1 with a
// single report 104150 that is not marked fatal.
TEST_F(PackIndex, DuplicateNamesAcrossPlainPacksStopTheStart) {
    write_pack("a.vpf", {entry("vtbin\\vtc.vbn", "a")});
    write_pack("pac/b.vpf", {entry("vtbin\\vtc.vbn", "b")});
    EXPECT_EQ(build_pack_index(e()), -1);
    EXPECT_THAT(report_codes(), ElementsAre(104150));
    EXPECT_EQ(e().core.errors.reports[0].fatal, 0);
}

TEST_F(PackIndex, VersionsAndMagic) {
    struct Case {
        uint32_t version;
        int result;
    };
    // Each version gets a fresh root holding one pack. Versions 234 through 451 build, while 233
    // and 0 fail with one report 104120, so the lower edge lies between 233 and 234.
    for (Case c : {Case{233, -1}, Case{234, 0}, Case{449, 0}, Case{450, 0}, Case{451, 0}, Case{0, -1}}) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        reset_engine();
        write_pack("data.vpf", {entry("a.txt", "x")}, c.version);
        EXPECT_EQ(build_pack_index(e()), c.result) << c.version;
        EXPECT_EQ(report_codes(), c.result == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{104120}) << c.version;
    }
    // A wrong magic is skipped without a word.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    reset_engine();
    // A different magic and a file shorter than the magic are both passed over: no pack is counted
    // and nothing is reported.
    write("other.vpf", bytes_of("VPX\0 not a pack at all, longer than its header ........"));
    write("tiny.vpf", bytes_of("VP"));
    EXPECT_EQ(build_pack_index(e()), 0);
    EXPECT_EQ(e().files.pack_count, 0);
    EXPECT_THAT(report_codes(), IsEmpty());
}

TEST_F(PackIndex, PackAndEntryLimits) {
    // One hundred packs with one entry each build; the extra p2000 pack then makes the build fail
    // with 104130.
    for (int i = 0; i < 100; ++i) write_pack("pac/p" + std::to_string(1000 + i) + ".vpf", {entry("f" + std::to_string(i), "x")});
    ASSERT_EQ(build_pack_index(e()), 0);
    EXPECT_EQ(e().files.pack_count, 100);
    EXPECT_EQ(e().files.entry_total, 100);
    write_pack("pac/p2000.vpf", {entry("g", "x")});
    // reset_engine clears the state left by the first build, so the second build counts all 101
    // packs afresh.
    reset_engine();
    EXPECT_EQ(build_pack_index(e()), -1);
    EXPECT_THAT(report_codes(), ElementsAre(104130));

    // A header claiming 100,001 entries (the index holds room for them) is refused at once.
    std::filesystem::remove_all(root_ / "pac");
    // The file is 32 header bytes plus 100001 × 23 = 2,300,023 zero bytes, and the word at 12
    // holds that same figure. The index therefore fits the file, and the refusal comes with 104140
    // rather than the 104120 of a malformed index.
    std::vector<uint8_t> big(32 + 100001 * 23, 0);
    // copy_n copies four chars of "VPF", so the magic is the three letters followed by a zero
    // byte.
    std::copy_n("VPF", 4, big.begin());
    put_u32(big.data() + 4, 450);
    put_u32(big.data() + 8, 100001);
    put_u32(big.data() + 12, 100001 * 23);
    write("big.vpf", big);
    reset_engine();
    EXPECT_EQ(build_pack_index(e()), -1);
    EXPECT_THAT(report_codes(), ElementsAre(104140));
}

TEST_F(PackIndex, CrcCollisionPairIsFoundByName) {
    // The assert guards the premise that both names share a CRC. Loading each back with its own
    // contents shows that lookup compares names, not just the CRC.
    ASSERT_EQ(crc32_of("plumless"), crc32_of("buckeroo"));
    write_pack("data.vpf", {entry("plumless", "first"), entry("buckeroo", "second")});
    ASSERT_EQ(build_pack_index(e()), 0);
    EXPECT_EQ(load("plumless"), "first");
    EXPECT_EQ(load("buckeroo"), "second");
}

TEST_F(PackIndex, ReleaseDataAndFolderRules) {
    write_pack("DATA.VPF", {entry("vtbin\\vtcfg.vbn", "cfg")});
    write_pack("PAC/Update2.vpf", {entry("x", "2")});
    write_pack("PAC/pac/deep.vpf", {entry("deep", "no")});
    write_pack("other/pac.vpf/not.vpf", {entry("nope", "no")});
    write("readme.txt", bytes_of("not a pack"));
    ASSERT_EQ(build_pack_index(e()), 0);
    EXPECT_EQ(e().files.release_data, 1);
    EXPECT_EQ(e().files.pack_paths, (std::vector<std::string>{".\\data.vpf", ".\\pac\\update2.vpf"}));
    EXPECT_EQ(load("x"), "2");
    FileLoadRecord rec;
    EXPECT_EQ(load_file(e(), rec, "deep", 0, 1), -1);
}

// Lookup does not fold case itself: the lower-case query finds the entry, while the original
// spelling returns -1.
TEST_F(PackIndex, NamesInPacksAreMatchedByTheirLowerCaseForm) {
    write_pack("data.vpf", {entry("BG\\Title.PNG", "png")});  // the writer stores it lower case
    ASSERT_EQ(build_pack_index(e()), 0);
    EXPECT_EQ(load("bg\\title.png"), "png");
    FileLoadRecord rec;
    EXPECT_EQ(load_file(e(), rec, "BG\\Title.PNG", 0, 1), -1);
}

// Index entries that do not fit the index, or an index beyond the file, are refused.
TEST_F(PackIndex, MalformedIndexesAreReportedNotRead) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(builder::write_pack({entry("aaaa", "1"), entry("bbbb", "2")}, good));
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    for (Case c : {Case{"index beyond the file", 12, 0xFFFFFF00u}, Case{"count beyond the index", 8, 3},
                   Case{"long name runs past the index", 32 + 4, 0}}) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        reset_engine();
        std::vector<uint8_t> bad = good;
        // Only the third case uses offset 36 (32 + 4, inside the first index entry). It writes a
        // single byte coded through the name length table, while the other cases overwrite a
        // 32-bit header word.
        if (c.offset == 36) bad[36] = uint8_t(255 - builder::pack_name_length_table()[200]);
        else put_u32(bad.data() + c.offset, c.value);
        write("bad.vpf", bad);
        EXPECT_EQ(build_pack_index(e()), -1) << c.what;
        EXPECT_THAT(report_codes(), ElementsAre(104120)) << c.what;
    }
}

}  // namespace
}  // namespace pack_index_test
}  // namespace vantox::test

namespace vantox::test {
namespace pack_index_test {
namespace {

// src is removed before the build, so every load must come from game.vpf. Names are stored lower
// case, the 表 folder is found through the byte string passed here, and the empty file is still an
// entry that loads as an empty string.
TEST_F(PackIndex, FolderPackedByTheBuilderLoadsByName) {
    write("src/BG/Title.png", bytes_of("title"));
    write("src/表/a.txt", bytes_of("kanji"));
    write("src/empty.dat", {});
    ASSERT_TRUE(builder::write_pack_from_folder((root_ / "src").string(), (root_ / "game.vpf").string(), true));
    std::filesystem::remove_all(root_ / "src");
    ASSERT_EQ(build_pack_index(e()), 0);
    EXPECT_EQ(e().files.entry_total, 3);
    EXPECT_EQ(load("bg\\title.png"), "title");
    EXPECT_EQ(load("\x95\x5c\\a.txt"), "kanji");
    EXPECT_EQ(load("empty.dat"), "");
    EXPECT_THAT(report_codes(), ::testing::IsEmpty());
}

// The duplicate rule taken entry by entry in index order, as a second statement of what the
// index build computes: final CRCs sorted stably, the first duplicate's name, or no index.
struct ModelIndex {
    int result = 0;
    std::string duplicate;
    std::vector<uint32_t> crc, position;
    std::vector<int32_t> pack;
};
// Reads each listed pack back from disk and decodes its index with read_pack_index, starting past
// the 32-byte header. Entries are taken in index order. An earlier entry with the same CRC and
// name ends the model with -1 and that name, unless the current pack is an update pack. In that
// case the earlier entry's CRC becomes 0, or 1 if it was already 0, so it no longer equals the
// newcomer's CRC. At the end, all entries are sorted stably by CRC.
ModelIndex model_index(const FilesState& f, const std::filesystem::path& root) {
    struct Entry {
        uint32_t crc;
        std::string name;
        int32_t pack;
        uint32_t position;
    };
    std::vector<Entry> all;
    for (int32_t p = 0; p < f.pack_count; ++p) {
        std::vector<uint8_t> bytes;
        std::string rel = f.pack_paths[size_t(p)].substr(2);
        std::replace(rel.begin(), rel.end(), '\\', '/');
        std::ifstream in(root / rel, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() < 32) {
            ADD_FAILURE() << rel;
            return {};
        }
        std::vector<PackIndexEntry> entries;
        EXPECT_TRUE(read_pack_index(f, std::span(bytes).subspan(32), f.pack_entry_counts[size_t(p)], entries));
        std::string base = f.pack_paths[size_t(p)].substr(f.pack_paths[size_t(p)].rfind('\\') + 1);
        // A pack counts as an update pack when its base name has 11 characters and starts with
        // "update". For example, "update1.vpf" qualifies, while "update12.vpf" has 12 characters
        // and counts as plain.
        bool update = base.size() == 11 && base.compare(0, 6, "update") == 0;
        for (const PackIndexEntry& entry : entries) {
            for (Entry& earlier : all)
                if (earlier.crc == entry.crc && earlier.name == entry.name) {
                    if (!update) return {-1, entry.name, {}, {}, {}};
                    earlier.crc = earlier.crc != 0 ? 0 : 1;
                }
            all.push_back({entry.crc, entry.name, p, entry.position});
        }
    }
    // The stable sort keeps entries of equal CRC in pack and position order, which the engine's
    // vectors must match exactly.
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.crc < b.crc; });
    ModelIndex m;
    for (const Entry& entry : all) {
        m.crc.push_back(entry.crc);
        m.pack.push_back(entry.pack);
        m.position.push_back(entry.position);
    }
    return m;
}

TEST_F(PackIndex, SortedBuildFollowsTheRuleTakenInIndexOrder) {
    // Seeded folders of plain and update packs over a few names; some stored CRCs are patched to
    // 0, to 1 or to another name's, the cases where hidden entries meet later ones.
    const std::string names[] = {"a.txt", "b.txt", "c.txt", "vtbin\\x.vbn", "e.txt"};
    const std::string packs[] = {"m.vpf", "pac/n.vpf", "update1.vpf", "update2.vpf", "pac/update3.vpf"};
    std::mt19937 rng(104150);
    int failures = 0, hidden = 0;
    for (int round = 0; round < 150; ++round) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        reset_engine();
        for (size_t p = 0; p < std::size(packs); ++p) {
            if (rng() % 4 == 0) continue;
            std::vector<builder::PackWriterEntry> entries;
            for (uint32_t n = 1 + rng() % 3; n > 0; --n) {
                // The plain packs m.vpf and pac/n.vpf draw from names 0–2 and 2–4, which overlap
                // only on c.txt, while update packs draw from all five. A name picked twice within
                // one plain pack also counts as a duplicate.
                size_t pick = p < 2 ? (p * 2 + rng() % 3) % std::size(names) : rng() % std::size(names);
                entries.push_back(entry(names[pick], "x"));
            }
            std::vector<uint8_t> bytes;
            std::vector<builder::PackLayoutEntry> layout;
            ASSERT_TRUE(builder::write_pack(entries, bytes, &layout));
            for (const builder::PackLayoutEntry& at : layout) {
                // About three entries in ten get a stored CRC of 0, of 1 or of a random name's
                // CRC, written low byte first at the entry's index position.
                uint32_t roll = rng() % 10, crc;
                if (roll == 0) crc = 0;
                else if (roll == 1) crc = 1;
                else if (roll == 2) crc = crc32_of(names[rng() % std::size(names)]);
                else continue;
                for (int b = 0; b < 4; ++b) bytes[at.index_position + size_t(b)] = uint8_t(crc >> (8 * b));
            }
            write(packs[p], bytes);
        }
        int result = build_pack_index(e());
        ModelIndex want = model_index(e().files, root_);
        ASSERT_EQ(result, want.result) << "round " << round;
        if (result != 0) {
            ++failures;
            ASSERT_EQ(report_codes(), std::vector<int32_t>{104150}) << "round " << round;
            EXPECT_NE(e().core.errors.reports[0].text.find(want.duplicate), std::string::npos) << "round " << round;
            continue;
        }
        EXPECT_EQ(e().files.entry_crc, want.crc) << "round " << round;
        EXPECT_EQ(e().files.entry_pack, want.pack) << "round " << round;
        EXPECT_EQ(e().files.entry_position, want.position) << "round " << round;
        hidden += int(std::count(want.crc.begin(), want.crc.end(), 0u) + std::count(want.crc.begin(), want.crc.end(), 1u));
    }
    // The seed reaches both outcomes and the low CRCs.
    EXPECT_GT(failures, 10);
    EXPECT_GT(hidden, 10);
}

// The name in c.vpf running past its index would give 104120, yet the only report is the 104150
// duplicate from a.vpf and b.vpf.
TEST_F(PackIndex, DuplicateBeforeAnUnreadablePackIsReportedFirst) {
    write_pack("a.vpf", {entry("same.txt", "a")});
    write_pack("b.vpf", {entry("same.txt", "b")});
    std::vector<uint8_t> broken;
    ASSERT_TRUE(builder::write_pack({entry("c.txt", "c")}, broken));
    broken[36] = uint8_t(255 - builder::pack_name_length_table()[200]);  // a name past the index
    write("c.vpf", broken);
    EXPECT_EQ(build_pack_index(e()), -1);
    EXPECT_THAT(report_codes(), ElementsAre(104150));
}

}  // namespace
}  // namespace pack_index_test
}  // namespace vantox::test

namespace vantox::test {
namespace pack_index_test {
namespace {

// Each length must survive coding: the table has to be a permutation that undoes itself.
TEST(NameLengthTable, IsItsOwnInverse) {
    auto table = formats::name_length_table();
    // table[table[n]] equals n for all 256 values, and exactly twice as many values move as there
    // are listed swaps, so each swap moves two values that no other swap touches.
    for (int n = 0; n < 256; ++n) EXPECT_EQ(table[table[size_t(n)]], n) << n;
    int moved = 0;
    for (int n = 0; n < 256; ++n) moved += table[size_t(n)] != n;
    EXPECT_EQ(moved, int(2 * std::size(formats::kNameLengthSwaps)));
}

}  // namespace
}  // namespace pack_index_test
}  // namespace vantox::test
