// The builder's [packs] section: built and source files go into packs the engine reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "builder/game_source.h"
#include "files/loader.h"
#include "support/test_game.h"

namespace vantox::test {
namespace pack_section_test {
namespace {

namespace fs = std::filesystem;

// Builds `text` whose source files lie in `folder`; the error, empty on success.
std::string build_source(const std::string& text, const std::string& folder, builder::BuildOutput& out) {
    builder::GameSource source;
    std::string error;
    if (builder::parse_game_source(text, source, error, folder)) builder::build_game(source, out, error);
    return error;
}

TEST(PackSection, BuiltAndSourceFilesMoveIntoThePack) {
    TestGame game;
    fs::path sources = fs::path(game.folder()) / "source";
    fs::create_directories(sources / "pics");
    std::ofstream(sources / "pics" / "Extra.TXT", std::ios::binary) << "ok";
    builder::BuildOutput out;
    ASSERT_EQ(build_source(std::string(TestGame::kMinimalSource) +
                               "[packs]\ndata.vpf = vtbin/vte.vbn pics/Extra.TXT\n",
                           sources.string(), out),
              "");
    EXPECT_EQ(out.count("vtbin\\vte.vbn"), 0u);  // no longer beside the pack
    EXPECT_EQ(out.count("pics\\extra.txt"), 0u);
    ASSERT_EQ(out.count("data.vpf"), 1u);
    EXPECT_EQ(out.count("vtbin\\vtcfg.vbn"), 1u);
    std::string error;
    ASSERT_TRUE(builder::write_build_output(out, game.folder(), error)) << error;

    // The error texts come from the pack: the start needs them.
    ASSERT_EQ(game.start(), 0);
    EXPECT_TRUE(game.engine().core.errors.reports.empty());
    FileLoadRecord rec;
    ASSERT_EQ(load_file(game.engine(), rec, "pics\\extra.txt", 1, 1), 0);
    EXPECT_EQ(rec.source_kind, SourceKind::Pack);
    EXPECT_EQ(std::string(rec.data.begin(), rec.data.end()), "ok");
}

TEST(PackSection, RefusesWhatItCannotPack) {
    struct Case {
        const char* packs;
        const char* error;
    };
    const Case cases[] = {
        {"a.vpf = missing.png\n", "line 4: no built file or source file missing.png"},
        {"a.vpf = vtbin/vte.vbn VTBIN\\vte.vbn\n", "line 4: VTBIN\\vte.vbn is named twice"},
        {"a.vpf =\n", "line 4: pack a.vpf names no files"},
        // A built file goes into one pack only.
        {"a.vpf = vtbin/vte.vbn\nb.vpf = vtbin/vte.vbn\n", "line 5: no built file or source file vtbin/vte.vbn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packs);
        builder::BuildOutput out;
        EXPECT_EQ(build_source(std::string("[error_texts]\n101000 = x\n[packs]\n") + c.packs,
                               fs::temp_directory_path().string(), out),
                  c.error);
    }
}

}  // namespace
}  // namespace pack_section_test
}  // namespace vantox::test
