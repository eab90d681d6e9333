// ctest label: threads
#include <gtest/gtest.h>

#include <thread>

#include "core/log.h"
#include "support/test_game.h"

namespace vantox {
namespace log_test {
namespace {

using test::TestGame;

// Each rule line is "//" followed by 76 dashes and a newline.
const std::string kDashes = "//" + std::string(76, '-') + "\n";
// //■26/12/14 time=09:05:07 with ■ in Shift-JIS (81 A1).
const std::string kHeader = kDashes + "//\x81\xA1" "26/12/14 time=09:05:07\n" + kDashes;

// The prefixes "", "ERR" and "ACT" are written without their prefix, and "X" is dropped. The
// header comes before the first write of each Engine.
TEST(Log, FirstWriteOfARunWritesTheHeader) {
    TestGame game;
    write_log(game.engine(), "", "one %d", {1});
    write_log(game.engine(), "ERR", "two");
    write_log(game.engine(), "ACT", "three");
    write_log(game.engine(), "X", "dropped");
    EXPECT_EQ(game.read_log(), kHeader + "one 1\ntwo\nthree\n");
    // A second run appends its own header.
    Engine second(game.platform().platform);
    second.core.paths = game.engine().core.paths;
    write_log(second, "", "four");
    EXPECT_EQ(game.read_log(), kHeader + "one 1\ntwo\nthree\n" + kHeader + "four\n");
}

TEST(Log, LongEntriesAreCutAndFormatsAreSafe) {
    TestGame game;
    // 3000 bytes are cut to 2047, then a newline is added.
    write_log(game.engine(), "", std::string(3000, 'x'));
    // With no arguments, the format string is written literally.
    write_log(game.engine(), "", "%s%s%n%d");
    std::string log = game.read_log().substr(kHeader.size());
    EXPECT_EQ(log, std::string(2047, 'x') + "\n%s%s%n%d\n");
}

TEST(Log, UnopenableFileDropsTheEntry) {
    TestGame game;
    // The log path follows host_current_folder. A folder that does not exist makes the open fail,
    // so nothing is written.
    game.engine().core.paths.host_current_folder = game.folder() + "missing/";
    write_log(game.engine(), "", "lost");
    EXPECT_EQ(game.engine().core.log.log_first_write, 1);
}

// Writers on several threads, one of them inside the engine lock, leave whole lines.
TEST(Log, ConcurrentWritersKeepLinesWhole) {
    TestGame game;
    Engine& e = game.engine();
    std::vector<std::thread> threads;
    // Four threads each write 200 entries while holding engine_lock, giving 800 lines in all.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&e, t] {
            for (int i = 0; i < 200; ++i) {
                std::lock_guard<std::recursive_mutex> g(e.core.engine_lock);
                write_log(e, "", "thread %d entry %d", {t, i});
            }
        });
    for (auto& th : threads) th.join();
    std::string log = game.read_log().substr(kHeader.size());
    size_t lines = 0;
    // Each line has to end in a newline and start with "thread ". A torn or partial line fails the
    // ASSERT or the compare.
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(log.compare(at, 7, "thread "), 0);
        at = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 800u);
}

TEST(MachineReport, StartsTheFileAnewWithTheFacts) {
    TestGame game;
    write_log(game.engine(), "", "old run");
    MachineFacts& f = game.platform().process.facts;
    f.cpu_brand = "Test CPU";
    f.mem_total_bytes = uint64_t(8192) << 20;
    f.mem_avail_bytes = uint64_t(1000) << 20;
    f.screens = {{"HDMI-1", "Maker Model", true}, {"DP-2", "Other", false}};
    f.audio_outputs = {{"Speakers", 0xC00, 2}, {"Headset", 0x003, 1}};
    // Only modes with more than 8 bits are listed, numbered by their index in this list: 1920x1080
    // is [1] and 1280x720 is [3].
    f.display_modes = {{640, 480, 8, 60}, {1920, 1080, 32, 60}, {800, 600, 8, 75}, {1280, 720, 16, 50}};
    Engine& e = game.engine();
    e.core.cpu_count = 4;
    e.core.worker_count = 2;
    e.core.desktop_width = 1920;
    e.core.desktop_height = 1080;
    e.core.desktop_bits = 32;
    e.core.desktop_refresh = -1;
    // The header of this run was written already: the new file has none.
    e.core.log.log_first_write = 1;
    // The expected text has no "old run", so the report starts the file anew. Because
    // log_first_write is 1, its first line comes from kHeader alone.
    ASSERT_EQ(write_machine_report(e), 0);
    const std::string expected =
        kHeader +
        "OS_VER = 255\nCPU_NAME = Test CPU\nCPU_MMX = 0\nCPU_SSE = 0\nCPU_SSE2 = 0\nCPU_CORENUM = 4\n"
        "CPU_COREUSE = 2\nDirectX_VER = 0\nMEM_TOTAL = 8192 MB\nMEM_AVAIL = 1000 MB\n"
        "SCREEN = 1920 x 1080 x 32 bit (-1Hz)\nADMIN = 0\nVIDEO\n"
        "\x81\xA5 Name: HDMI-1 [Maker Model] DP\n\x81\xA5 Name: DP-2 [Other] D\n"
        "SOUND[OUTPUT]\n\x81\xA5 Name: Speakers, 0, 44.1kHz(16-bit), Stereo\n"
        "\x81\xA5 Name: Headset, 1, 11.025kHz(8-bit), Mono\n"
        "SOUND[INPUT]\nDISPLAYMODE\n[  1]1920x1080 32 bit (60 Hz)\n[  3]1280x 720 16 bit (50 Hz)\n";
    EXPECT_EQ(game.read_log(), expected);
}

TEST(MachineReport, WaveFormatsByPriority) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0xFFF, "44.1kHz(16-bit)"}, {0x400, "44.1kHz(16-bit)"}, {0x100, "44.1kHz(8-bit)"},
        {0x0C0, "22.05kHz(16-bit)"}, {0x010, "22.05kHz,(8-bit)"}, {0x008, "11.025kHz(16-bit)"},
        {0x001, "11.025kHz(8-bit)"}, {0, "Disable"}};
    // Higher bits take precedence, so 0xFFF prints the same text as 0x400, and 0 prints "Disable".
    for (auto& [bits, text] : cases) EXPECT_STREQ(describe_wave_format(bits), text) << bits;
}

}  // namespace
}  // namespace log_test
}  // namespace vantox
