#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builder/game_source.h"
#include "builder/pack_writer.h"
#include "app/entry.h"
#include "core/log.h"
#include "files/loader.h"
#include "support/test_game.h"

#include <sys/stat.h>

#include <filesystem>

namespace vantox::test {
namespace startup_test {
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

// The game folder's host path is used as the host's own bytes: a name with no Shift-JIS form
// (the accented e) or with capitals still finds the packs beside the executable.
TEST(GameStart, PacksAreFoundInAGameFolderOfAnyName) {
    for (const char* sub : {"plain", "andr\xC3\xA9", "Caf\xC3\xA9 Game", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"}) {
        SCOPED_TRACE(sub);
        TestGame game;
        std::string folder = game.folder() + sub + "/";
        ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(folder)));
        builder::GameSource source;
        builder::BuildOutput out;
        std::string error;
        ASSERT_TRUE(builder::parse_game_source(TestGame::kMinimalSource, source, error) &&
                    builder::build_game(source, out, error) && builder::write_build_output(out, folder, error))
            << error;
        builder::PackWriterEntry extra;
        extra.name = "extra.txt";
        extra.data = {'o', 'k'};
        std::vector<uint8_t> pack;
        ASSERT_TRUE(builder::write_pack({extra}, pack));
        ASSERT_TRUE(builder::write_bytes_to_file(folder + "Data.VPF", pack));
        PosixHostFiles files(folder, "/proc/self/exe");
        HostFiles* own_files = game.platform().platform.files;
        game.platform().platform.files = &files;
        init_paths(game.engine(), folder + "vantox");
        ASSERT_EQ(game.start(), 0);
        FileLoadRecord rec;
        ASSERT_EQ(load_file(game.engine(), rec, "extra.txt", 1, 1), 0);
        EXPECT_EQ(rec.source_kind, SourceKind::Pack);
        EXPECT_EQ(rec.data, extra.data);
        EXPECT_TRUE(game.engine().core.errors.reports.empty());
        game.platform().platform.files = own_files;
    }
}

// A FIFO named like a game file would block open() until a writer came: start-up goes on as if
// the settings file and log were missing, and a pack that is no file is reported as one that
// does not open.
TEST(GameStart, FifosNamedLikeGameFilesDoNotHangTheStart) {
    TestGame game;
    ASSERT_TRUE(game.build(TestGame::kMinimalSource));
    for (const char* name : {"vtcfg.dat", "info.txt"}) ASSERT_EQ(::mkfifo((game.folder() + name).c_str(), 0600), 0);
    ASSERT_EQ(game.start(), 0);
    EXPECT_EQ(game.engine().core.settings.texture_format, 0u);  // as for a missing file
    EXPECT_TRUE(game.engine().core.errors.reports.empty());
    write_log(game.engine(), "ERR", "lost");

    TestGame packed;
    ASSERT_TRUE(packed.build(TestGame::kMinimalSource));
    ASSERT_EQ(::mkfifo((packed.folder() + "data.vpf").c_str(), 0600), 0);
    EXPECT_NE(packed.start(), 0);
    ASSERT_FALSE(packed.engine().core.errors.reports.empty());
    EXPECT_EQ(packed.engine().core.errors.reports[0].code, 901040);
}

}  // namespace
}  // namespace startup_test
}  // namespace vantox::test
