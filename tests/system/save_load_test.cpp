// How loads read: the save file kept open between the loads of one tick only while it is still
// the same file, images inflated straight into their new layer's buffer (and the buffer of the
// layer a load replaced used again), and the streamed reader agreeing with the whole-blob one.
// ctest label: threads
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/byte_reader.h"
#include "builder/save_writer.h"
#include "platform/host_files.h"
#include "platform/posix/host_files_posix.h"
#include "save_game.h"
#include "system/save_format.h"

namespace vantox::test {
namespace save_load_test {
namespace {

std::vector<uint8_t> one_int_file(int64_t value) { return builder::write_save_file({{1, 0, builder::int_blob({}, {value})}}); }

// Within one tick the game replaces the file by a save, overwrites it by a copy and deletes it;
// each load between sees the file as it is then.
TEST(SaveLoadFile, LoadsInOneTickSeeEachChangeTheGameMakes) {
    SaveGame g(R"(
var v int = -1
var w int = -1
var u int = -1
var x int = 9
script 0 main.txt
label SYSTEM_START
load 0 = "d"; 1 = 1; 2 = v
save 0 = "d"; 1 = 1; 2 = x
load 0 = "d"; 1 = 1; 2 = w
file 0 = "save/e.sd"; 1 = "save/d.sd"; 4 = 1
load 0 = "d"; 1 = 1; 2 = u
file 0 = "save/d"; 5 = 1
load 0 = "d"; 1 = 1; 2 = x
yield
)");
    g.start();
    g.write("d.sd", one_int_file(77));
    g.write("e.sd", one_int_file(55));  // the same size as d.sd
    g.run();
    EXPECT_EQ(g.game.int_var("v"), 77);
    EXPECT_EQ(g.game.int_var("w"), 9);
    EXPECT_EQ(g.game.int_var("u"), 55);
    EXPECT_EQ(g.game.int_var("x"), 9);
    EXPECT_EQ(g.reports(), std::vector<int32_t>{102100});
}

// A file changed in place by someone else between ticks, even to the same size, is read anew.
TEST(SaveLoadFile, AFileChangedBetweenTicksIsReadAnew) {
    SaveGame g("var v int = -1\nscript 0 main.txt\nlabel SYSTEM_START\nlabel L\nload 0 = \"d\"; 1 = 1; 2 = v\nyield\ngoto 0 = \"L\"\n");
    g.start();
    g.write("d.sd", one_int_file(1));
    g.run();
    EXPECT_EQ(g.game.int_var("v"), 1);
    g.write("d.sd", one_int_file(2));
    g.run();
    EXPECT_EQ(g.game.int_var("v"), 2);
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
}

TEST(SaveLoadFile, AnOpenFileKnowsWhetherItsNameStillNamesIt) {
    std::string folder = std::filesystem::temp_directory_path() / ("vantox-current-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    };
    PosixHostFiles files(folder);
    put("a", "1234");
    std::unique_ptr<HostFile> a = files.open_read("a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->still_current());
    put("a", "12345");  // in place, longer
    EXPECT_FALSE(a->still_current());
    a = files.open_read("a");
    put("b", "12345");
    std::filesystem::rename(folder + "/b", folder + "/a");  // replaced by another file of the same size
    EXPECT_FALSE(a->still_current());
    a = files.open_read("a");
    std::filesystem::remove(folder + "/a");
    EXPECT_FALSE(a->still_current());
    EXPECT_FALSE(MemoryHostFile({}).still_current());
    std::filesystem::remove_all(folder);
}

// Layer "a" shares its body with "b": the load gives "a" a new node and must leave b's pixels
// alone. Later loads of the same size load whole, and one refused changes nothing.
TEST(SaveLoadImage, ReplacedBuffersAreUsedAgainOnlyWhenTheLayerOwnedThem) {
    std::vector<uint8_t> file = builder::write_save_file({
        {1, 1, builder::image_blob(2, 1, {0xFF000011, 0xFF000022})},
        {2, 1, builder::image_blob(2, 1, {0xFF000033, 0xFF000044})},
        {3, 1, builder::image_blob(2, 1, {0xFF000055, 0xFF000066})},
    });
    size_t third = table_entry(file, 3);
    file[third + 16 + u32_at(file, third + 8) - 1] ^= 1;  // slot 3's stream checksum
    SaveGame g(R"(
script 0 main.txt
label SYSTEM_START
load 0 = "i"; 1 = 1; 3 = "a"
yield
load 0 = "i"; 1 = 2; 3 = "c"
yield
load 0 = "i"; 1 = 2; 3 = "a"
load 0 = "i"; 1 = 1; 3 = "c"
yield
load 0 = "i"; 1 = 3; 3 = "a"
yield
)");
    g.start();
    g.write("i.sd", file);
    ObjectNode* a = g.layer("W0/a", 2, 1, {0xFF0000AA, 0xFF0000BB});
    ObjectNode* b = create_layer_node(g.e(), g.e().script.layer_root.get(), "W0/b", 0, 4);
    share_layer_state(b, layer_body(a));
    g.layer("W0/c", 2, 1, {0xFF0000CC, 0xFF0000DD});
    auto pixels = [&](const char* path) {
        LayerState* body = layer_body(g.find(path));
        const uint32_t* p = reinterpret_cast<const uint32_t*>(body->pixels);
        return std::vector<uint32_t>(p, p + body->width * body->height);
    };
    const std::vector<uint32_t> bs = {0xFF0000AA, 0xFF0000BB};

    g.run();
    EXPECT_EQ(pixels("W0/a"), (std::vector<uint32_t>{0xFF000011, 0xFF000022}));
    EXPECT_EQ(pixels("W0/b"), bs);
    g.run();
    EXPECT_EQ(pixels("W0/c"), (std::vector<uint32_t>{0xFF000033, 0xFF000044}));
    EXPECT_EQ(pixels("W0/b"), bs);

    g.run();
    EXPECT_EQ(pixels("W0/a"), (std::vector<uint32_t>{0xFF000033, 0xFF000044}));
    EXPECT_EQ(pixels("W0/c"), (std::vector<uint32_t>{0xFF000011, 0xFF000022}));
    EXPECT_EQ(pixels("W0/b"), bs);

    ObjectNode* before = g.find("W0/a");
    g.run();
    ASSERT_EQ(g.dialogs().message_boxes.size(), 1u);
    EXPECT_EQ(g.dialogs().message_boxes[0].text, "Load Error.");
    EXPECT_EQ(g.find("W0/a"), before);
    EXPECT_EQ(pixels("W0/a"), (std::vector<uint32_t>{0xFF000033, 0xFF000044}));
    EXPECT_EQ(pixels("W0/b"), bs);
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
}

// The image reader that inflates into the layer's buffer gives what the whole blob gives:
// the same verdict, code, size and pixels, on files mutated at random.
TEST(SaveLoadImage, TheStreamedImageAgreesWithTheWholeBlob) {
    std::mt19937 random(99);
    std::vector<uint32_t> noise(40 * 30);
    for (uint32_t& p : noise) p = random() & 0xFF0F0F0F;
    const std::vector<uint8_t> file = builder::write_save_file({
        {1, 1, builder::image_blob(40, 30, noise)},
        {2, 1, builder::image_blob(1, 1, {7})},
        {3, 0, builder::int_blob({}, {5})},
    });
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> m = file;
        if (round > 0) {
            for (int k = 0, n = 1 + int(random() % 3); k < n; ++k) {
                size_t at = 4112 + random() % (m.size() - 4112);
                m[at] = uint8_t(random());
            }
            if (random() % 4 == 0) m.resize(4112 + random() % (m.size() - 4112));
        }
        MemoryHostFile f(m);
        for (uint32_t slot = 1; slot <= 3; ++slot) {
            SCOPED_TRACE(std::to_string(round) + ", slot " + std::to_string(slot));
            SaveSlotRecord whole;
            SaveRead want = read_save_slot(f, slot, whole);
            SaveSlotStream stream;
            SaveRead opened = stream.open(f, slot);
            StreamedImage got;
            if (opened == SaveRead::Ok)
                got = read_image_stream(stream, [](int32_t w, int32_t h) {
                    return static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h + 1) * 4 + 4));
                });
            else
                got.read = opened;
            ASSERT_EQ(got.read, want);
            if (want != SaveRead::Ok) continue;
            ImageBlob image;
            ASSERT_EQ(got.code, parse_image_blob(whole.blob, image));
            if (got.code == 0) {
                EXPECT_EQ(got.width, image.width);
                EXPECT_EQ(got.height, image.height);
                EXPECT_EQ(std::memcmp(got.pixels, image.pixels.data(), image.pixels.size()), 0);
                if (round == 0) {
                    EXPECT_EQ(slot == 1 ? std::memcmp(got.pixels, noise.data(), noise.size() * 4) : 0, 0);
                }
            }
            std::free(got.pixels);
        }
    }
}

}  // namespace
}  // namespace save_load_test
}  // namespace vantox::test
