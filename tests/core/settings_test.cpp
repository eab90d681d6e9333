/*
 * Tests the engine settings file, the project settings file and the builder's settings sections.
 * Engine settings are 32 unsigned values that builder::write_engine_settings turns into bytes;
 * load_engine_settings reads them into core.settings, and apply_engine_settings maps them onto
 * fields. Project settings are bytes from write_project_settings, which parse_project_settings
 * checks and stores. A refused value is logged in core.errors.reports as one fatal report that
 * also sets closing_flag. Builder tests take source text through parse_game_source and then
 * build_game, and feed the engine what the build accepts.
 */
#include <gtest/gtest.h>

#include "base/format_constants.h"
#include "builder/pack_writer.h"
#include "builder/settings_writer.h"
#include "core/settings.h"
#include "files/core_files.h"
#include "support/test_game.h"

namespace vantox {
namespace settings_test {
namespace {

using test::TestGame;

TEST(EngineSettings, MissingFileKeepsTheDefaults) {
    TestGame game;
    // With no vtcfg.dat the loader still returns 0, and every field keeps its built-in default.
    ASSERT_EQ(load_engine_settings(game.engine()), 0);
    const EngineSettings& s = game.engine().core.settings;
    // A missing file leaves texture_format at 0, but any file that exists sets it to 21.
    EXPECT_EQ(s.movie_backend_directshow, 1);
    EXPECT_EQ(s.sse_allowed, 1);
    EXPECT_EQ(s.sse2_allowed, 1);
    EXPECT_EQ(s.max_worker_cores, 2);
    EXPECT_EQ(s.keep_desktop_mode, 0);
    EXPECT_EQ(s.output_mode, 1);
    EXPECT_EQ(s.render_level, 1);
    EXPECT_EQ(s.direct3d_on, 0);
    // Direct3D options of a missing file.
    EXPECT_EQ(s.texture_format, 0u);
    EXPECT_EQ(s.texture_option_a, 1);
    EXPECT_EQ(s.sampler_filter_a, 1);
    EXPECT_EQ(s.sampler_filter_b, 1);
    EXPECT_EQ(s.sampler_filter_value, 0u);
}

TEST(EngineSettings, FullFileAppliesListedValuesOnly) {
    TestGame game;
    // All 32 values start at zero, so each index not set below is zero in the file as well.
    std::vector<uint32_t> v(32, 0);
    v[0] = 0;  // MCI
    v[2] = 0;
    v[3] = 1;
    v[4] = 0;
    v[6] = 1;
    v[7] = 3;  // game size
    // Index 8 maps only 0 to 3; 7 falls outside that range, so render_level stays 1 and Direct3D
    // stays off.
    v[8] = 7;  // not a listed value: drawing keeps its default
    v[9] = 1;
    v[10] = 1;
    game.write_file("vtcfg.dat", builder::write_engine_settings(v));
    load_engine_settings(game.engine());
    const EngineSettings& s = game.engine().core.settings;
    EXPECT_EQ(s.movie_backend_directshow, 0);
    EXPECT_EQ(s.sse_allowed, 0);
    // v[3] = 1 is expected to arrive here as one worker core.
    EXPECT_EQ(s.max_worker_cores, 1);
    EXPECT_EQ(s.keep_desktop_mode, 1);
    // v[7] = 3 goes through the output table {1, 2, 3, 0} and gives 0.
    EXPECT_EQ(s.output_mode, 0);
    EXPECT_EQ(s.render_level, 1);
    EXPECT_EQ(s.direct3d_on, 0);
    EXPECT_EQ(s.caption_double_click_maximises, 1);
    EXPECT_EQ(s.system_variable_69, 1);
    EXPECT_EQ(s.texture_format, 21u);
    EXPECT_EQ(s.texture_option_a, 0);
    // Both values below change on any file that exists: texture_option_a falls from 1 to 0 and the
    // sampler value becomes 255.
    EXPECT_EQ(s.sampler_filter_value, 255u);
}

TEST(EngineSettings, MappingTablesOfOutputModeAndDrawing) {
    const uint8_t output[4] = {1, 2, 3, 0};
    const uint8_t level[4] = {3, 2, 1, 0};
    // Indexes 7 and 8 take the same value, which checks both tables at once. For example, i = 0
    // gives output 1, level 3 and Direct3D on, while i = 3 gives output 0, level 0 and Direct3D
    // off.
    for (uint32_t i = 0; i < 4; ++i) {
        EngineSettings s;
        std::vector<uint32_t> v = builder::default_engine_settings_values();
        v[7] = i;
        v[8] = i;
        // The third argument is passed as true; this test does not check what it does.
        apply_engine_settings(s, v, true);
        EXPECT_EQ(s.output_mode, output[i]) << i;
        EXPECT_EQ(s.render_level, level[i]) << i;
        // Direct3D is expected on only for drawing values 0 and 1.
        EXPECT_EQ(s.direct3d_on, i <= 1) << i;
    }
}

// A short file sets only the values it holds; the rest keep the defaults, not zero (a zero at
// index 8 would switch Direct3D on).
TEST(EngineSettings, ShortFilesSetOnlyTheValuesTheyHold) {
    // Each case gives how many bytes of a file of all zeros are kept, with the Direct3D and
    // DirectShow flags expected after loading.
    struct Case {
        size_t bytes;
        uint8_t direct3d_on, movie_directshow;
    };
    // A 3-byte file is too short to hold index 0, so DirectShow keeps its default of 1. A 16-byte
    // file holds index 0 as zero. A 40-byte file also holds index 8 as zero, which turns Direct3D
    // on.
    const Case cases[] = {{0, 0, 1}, {3, 0, 1}, {16, 0, 0}, {40, 1, 0}};
    for (const Case& c : cases) {
        TestGame game;
        std::vector<uint8_t> bytes = builder::write_engine_settings(std::vector<uint32_t>(32, 0));
        bytes.resize(c.bytes);
        game.write_file("vtcfg.dat", bytes);
        load_engine_settings(game.engine());
        const EngineSettings& s = game.engine().core.settings;
        EXPECT_EQ(s.direct3d_on, c.direct3d_on) << c.bytes;
        EXPECT_EQ(s.movie_backend_directshow, c.movie_directshow) << c.bytes;
        // No case keeps index 10, so this value stays at its default of 0.
        EXPECT_EQ(s.system_variable_69, 0) << c.bytes;
        EXPECT_EQ(s.texture_format, 21u) << c.bytes;  // the file exists
    }
}

// The file is found beside the executable in any letter case, whatever folder is current.
TEST(EngineSettings, FileIsFoundBesideTheExecutableInAnyCase) {
    for (const char* name : {"vtcfg.dat", "VTCFG.DAT", "VtCfg.Dat"}) {
        TestGame game;
        std::vector<uint32_t> v = builder::default_engine_settings_values();
        v[2] = 0;
        // The file is written straight into the game folder, with the case of the name taken from
        // the loop.
        ASSERT_TRUE(builder::write_bytes_to_file(game.folder() + name, builder::write_engine_settings(v)));
        // The harness's host file access is swapped for one rooted at "/", so the current folder
        // cannot lead the loader to the file. It is put back at the end of each pass.
        PosixHostFiles elsewhere("/");
        HostFiles* own_files = game.platform().platform.files;
        game.platform().platform.files = &elsewhere;
        load_engine_settings(game.engine());
        // v[2] = 0 shows up as SSE being off, which proves the file was read and did not just
        // exist.
        EXPECT_EQ(game.engine().core.settings.sse_allowed, 0) << name;
        EXPECT_EQ(game.engine().core.settings.texture_format, 21u) << name;
        game.platform().platform.files = own_files;
    }
}

// A project case gives the inputs, the return value expected from parse_project_settings, and the
// report code expected, where 0 means no report.
struct ProjectCase {
    uint32_t width, height, tick_mode;
    size_t caption_length;
    int expected;
    int32_t expected_code;
};

TEST(ProjectSettings, ChecksSizeCaptionAndTickMode) {
    // The cases test each limit: width 128 to 8192, height 16 to 8192, both 0 for the desktop
    // size, tick_mode 0 or 1, and a caption of at most 128 bytes. Size and tick errors give
    // 901020, and a caption that is too long gives 901000.
    const ProjectCase cases[] = {
        {0, 0, 0, 4, 0, 0},            // desktop size
        {0, 600, 0, 4, -1, 901020},
        {127, 600, 0, 4, -1, 901020},
        {128, 16, 0, 4, 0, 0},
        {8192, 8192, 0, 4, 0, 0},
        {8193, 600, 0, 4, -1, 901020},
        {640, 15, 0, 4, -1, 901020},
        {640, 480, 1, 4, 0, 0},
        {640, 480, 2, 4, -1, 901020},
        {640, 480, 0, 128, 0, 0},
        {640, 480, 0, 129, -1, 901000},
    };
    for (const ProjectCase& c : cases) {
        TestGame game;
        // The desktop size is set so that the 0 by 0 case has something to take.
        game.engine().core.desktop_width = 1920;
        game.engine().core.desktop_height = 1080;
        builder::ProjectSettingsSource p;
        p.width = c.width;
        p.height = c.height;
        p.tick_mode = c.tick_mode;
        p.caption.assign(c.caption_length, 'a');
        std::vector<uint8_t> file = builder::write_project_settings(p);
        EXPECT_EQ(parse_project_settings(game.engine(), file), c.expected) << c.width << "x" << c.height;
        auto& reports = game.engine().core.errors.reports;
        if (c.expected_code) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].code, c.expected_code);
            // A refused value is fatal and also asks the engine to close.
            EXPECT_EQ(reports[0].fatal, 1);
            EXPECT_EQ(game.engine().core.closing_flag, 1);
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
}

TEST(ProjectSettings, StoresFieldsAndDerivesTextureSizes) {
    TestGame game;
    builder::ProjectSettingsSource p;
    p.width = 1000;
    p.height = 200;
    // With 0x101 only the low byte counts, so visible comes out as 1.
    p.visible = 0x101;  // only the low byte counts
    p.image_order = {2, 1, 4, 3, 9, 9, 9, 9};
    p.sound_order = {2, 1};
    p.debug = 1;
    p.sound = 1;
    ASSERT_EQ(parse_project_settings(game.engine(), builder::write_project_settings(p)), 0);
    const ProjectSettings& s = game.engine().core.project;
    EXPECT_EQ(s.width, 1000);
    EXPECT_EQ(s.visible, 1);
    EXPECT_EQ(s.image_order[0], 2);
    EXPECT_EQ(s.image_order[3], 3);
    EXPECT_EQ(s.sound_order[1], 1);
    EXPECT_EQ(s.debug, 1);
    EXPECT_EQ(s.caption, " ");  // an empty caption becomes one space
    // Frame textures round each side up to a power of two, with 256 as the smallest. So 1000 by
    // 200 gives 1024 by 256, 2049 gives 4096, and 2048 stays 2048.
    EXPECT_EQ(s.frame_texture_width, 1024u);
    EXPECT_EQ(s.frame_texture_height, 256u);
    const uint32_t sides[][2] = {{200, 256}, {256, 256}, {1000, 1024}, {2048, 2048}, {2049, 4096}, {4097, 8192}};
    for (auto& side : sides) EXPECT_EQ(frame_texture_size(side[0]), side[1]) << side[0];
}

// Files shorter than their header or their caption are refused, never read past.
TEST(ProjectSettings, TruncatedFilesAreRefused) {
    builder::ProjectSettingsSource p;
    p.caption = "caption";
    std::vector<uint8_t> full = builder::write_project_settings(p);
    // The sizes tested are an empty file, two cuts inside the header, and a file one byte short of
    // its caption's end. Each is refused with 901020.
    for (size_t size : {size_t(0), size_t(20), size_t(65), full.size() - 1}) {
        TestGame game;
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(size));
        EXPECT_EQ(parse_project_settings(game.engine(), cut), -1) << size;
        ASSERT_EQ(game.engine().core.errors.reports.size(), 1u);
        EXPECT_EQ(game.engine().core.errors.reports[0].code, 901020);
    }
}

TEST(ProjectSettings, MissingFileIsReportedByTheLoader) {
    TestGame game;
    // A game that was never built has no project settings file, so the loader reports 104060 and
    // fails.
    EXPECT_EQ(load_project_settings(game.engine()), -1);
    ASSERT_EQ(game.engine().core.errors.reports.size(), 1u);
    EXPECT_EQ(game.engine().core.errors.reports[0].code, 104060);
}

TEST(BuilderSource, SettingsSectionsRoundTrip) {
    TestGame game;
    // One source builds both files. drawing = 0 gives level 3 with Direct3D on, value.10 sets
    // index 10, and the movie index keeps its default of 1.
    ASSERT_TRUE(game.build("[settings]\ndrawing = 0\nvalue.10 = 1\n"
                           "[project]\nwidth = 800\nheight = 600\ntick_mode = 1\ndebug = 1\n"
                           "image_order = 4 3 2 1\ncaption = デモ\n"));
    load_engine_settings(game.engine());
    EXPECT_EQ(game.engine().core.settings.direct3d_on, 1);
    EXPECT_EQ(game.engine().core.settings.render_level, 3);
    EXPECT_EQ(game.engine().core.settings.system_variable_69, 1);
    EXPECT_EQ(game.engine().core.settings.movie_backend_directshow, 1);
    ASSERT_EQ(load_project_settings(game.engine()), 0);
    const ProjectSettings& p = game.engine().core.project;
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.tick_mode, 1u);
    EXPECT_EQ(p.image_order[0], 4);
    // The UTF-8 caption in the source is stored as 4 bytes of Shift-JIS.
    EXPECT_EQ(p.caption, "\x83\x66\x83\x82");  // デモ in Shift-JIS
}

// The builder refuses the project values the engine's loader refuses, at the value's line, and
// the engine starts on every value the builder takes.
TEST(BuilderSource, ProjectValuesTheEngineRefusesAreRefused) {
    // This shared tail is added to the builder's error text for width and for height values that
    // are out of range.
    const std::string side = ": the engine takes 128 to 8192 (or width = 0 and height = 0 together: the desktop's size)";
    struct Case {
        std::string lines;  // from line 2
        std::string error;
    } cases[] = {
        {"width = 64\nheight = 240", "line 2: width = 64" + side},
        {"width = 8193", "line 2: width = 8193" + side},
        {"width = 0", "line 2: width = 0: needs height = 0 as well (both 0: the desktop's size); otherwise the "
                      "engine takes 128 to 8192"},
        {"height = 15\nwidth = 128", "line 2: height = 15: the engine takes 16 to 8192 (or width = 0 and height = 0 "
                                      "together: the desktop's size)"},
        {"debug = 1\ntick_mode = 2", "line 3: tick_mode = 2: the engine takes 0 to 1"},
        {"caption = " + std::string(129, 'a'), "line 2: the caption is 129 bytes in Shift-JIS: the engine takes at most "
                                               "128 (a Japanese character takes 2)"},
        {"caption = " + std::string(65, 'a') + "\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042"
                                               "\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042"
                                               "\u3042\u3042\u3042\u3042\u3042\u3042\u3042\u3042",
         "line 2: the caption is 129 bytes in Shift-JIS: the engine takes at most 128 (a Japanese character takes 2)"},
        // Built, and started.
        {"width = 0\nheight = 0", ""},
        {"width = 128\nheight = 16\ntick_mode = 1", ""},
        {"width = 8192\nheight = 8192\ncaption = " + std::string(128, 'a'), ""},
    };
    for (const Case& c : cases) {
        builder::GameSource source;
        builder::BuildOutput out;
        std::string error;
        // Parsing accepts any number, so out-of-range values are refused only by build_game. That
        // is why parsing must succeed in every case.
        ASSERT_TRUE(builder::parse_game_source("[project]\n" + c.lines + "\n", source, error)) << error;
        EXPECT_EQ(builder::build_game(source, out, error), c.error.empty()) << c.lines;
        EXPECT_EQ(error, c.error) << c.lines;
        if (!c.error.empty()) continue;
        TestGame game;
        // Every output the builder accepts must also be accepted by the engine's parser.
        EXPECT_EQ(parse_project_settings(game.engine(), out.at(formats::kProjectSettingsFile)), 0) << c.lines;
    }
}

TEST(BuilderSource, ErrorsNameTheLine) {
    builder::GameSource source;
    builder::BuildOutput out;
    std::string error;
    // A number that is not well formed gets through parsing and fails at build, and the build
    // error names its line.
    ASSERT_TRUE(builder::parse_game_source("[project]\nwidth = 12x\n", source, error));
    EXPECT_FALSE(builder::build_game(source, out, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    // An unknown section is also refused only when building.
    ASSERT_TRUE(builder::parse_game_source("[nothing]\n", source, error));
    EXPECT_FALSE(builder::build_game(source, out, error));
    // A key before any section header is refused when the source is parsed.
    EXPECT_FALSE(builder::parse_game_source("width = 1\n", source, error));
}

}  // namespace
}  // namespace settings_test
}  // namespace vantox
