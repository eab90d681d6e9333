#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builder/game_source.h"
#include "builder/pack_writer.h"
#include "files/loader.h"
#include "support/test_game.h"

namespace vantox::test {
namespace {

// The game's compiled files, as the builder makes them, packed instead of loose.
std::vector<builder::PackWriterEntry> packed_minimal_game() {
    builder::GameSource source;
    builder::BuildOutput out;
    std::string error;
    EXPECT_TRUE(builder::parse_game_source(TestGame::kMinimalSource, source, error) &&
                builder::build_game(source, out, error))
        << error;
    std::vector<builder::PackWriterEntry> entries;
    for (const auto& [name, data] : out) {
        builder::PackWriterEntry en;
        en.name = name;
        en.data = data;
        en.compress = true;
        entries.push_back(std::move(en));
    }
    return entries;
}

TEST(GameStart, ProjectFilesComeFromAPackAndMarkReleaseData) {
    TestGame game;
    std::vector<uint8_t> pack;
    ASSERT_TRUE(builder::write_pack(packed_minimal_game(), pack));
    ASSERT_TRUE(builder::write_bytes_to_file(game.folder() + "data.vpf", pack));
    EXPECT_EQ(game.start(), 0);
    EXPECT_EQ(game.engine().files.release_data, 1);
    EXPECT_EQ(game.engine().files.pack_count, 1);
    EXPECT_EQ(game.engine().core.project.width, 640);
    EXPECT_TRUE(game.engine().core.errors.reports.empty());
}

// Without release data, packs are opened through the game folder's full path.
TEST(GameStart, PacksBesideLooseProjectFilesAreReadThroughTheGameFolder) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    std::vector<uint8_t> pack;
    builder::PackWriterEntry extra;
    extra.name = "extra.txt";
    extra.data = {'o', 'k'};
    ASSERT_TRUE(builder::write_pack({extra}, pack));
    ASSERT_TRUE(builder::write_bytes_to_file(game.folder() + "data.vpf", pack));
    ASSERT_EQ(game.start(), 0);
    EXPECT_EQ(game.engine().files.release_data, 0);
    FileLoadRecord rec;
    ASSERT_EQ(load_file(game.engine(), rec, "extra.txt", 1, 1), 0);
    EXPECT_EQ(rec.source_kind, SourceKind::Pack);
    EXPECT_EQ(rec.data, extra.data);
}

TEST(GameStart, DuplicateEntriesInPlainPacksStopTheStart) {
    TestGame game;
    std::vector<uint8_t> pack;
    ASSERT_TRUE(builder::write_pack(packed_minimal_game(), pack));
    ASSERT_TRUE(builder::write_bytes_to_file(game.folder() + "a.vpf", pack));
    ASSERT_TRUE(builder::write_bytes_to_file(game.folder() + "b.vpf", pack));
    EXPECT_EQ(game.start(), -1);
    ASSERT_FALSE(game.engine().core.errors.reports.empty());
    EXPECT_EQ(game.engine().core.errors.reports[0].code, 104150);
}

}  // namespace
}  // namespace vantox::test
