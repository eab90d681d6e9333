// The file command and the file query in script games on a real temporary game folder: folders,
// copies, deletions, opening documents, exports read back by libpng, libjpeg and the engine's
// BMP decoder, the preload cache as the loader sees it, and names that leave the game folder.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/loader.h"
#include "files/pack.h"
#include "graphics/image_decode.h"
#include "graphics/layer.h"
#include "tree/object_tree.h"
#include "support/test_game.h"
#include "system/file_commands.h"
#include "system/image_export.h"
#include "system/preload_cache.h"
#include "system/save_commands.h"

namespace vantox::test {
namespace file_commands_test {
namespace {

namespace fs = std::filesystem;

// A script game whose SYSTEM task runs the lines once, with a layer W0/pic of 3 x 2 pixels.
class FileGame {
public:
    // Declares r, d and s with the marker values -7, -7 and "?", so a test can tell a variable the
    // commands never wrote from one they wrote (a query with no result flag leaves r at -7). The
    // given lines run once from SYSTEM_START, then the task yields.
    explicit FileGame(const std::string& lines)
        : game("var r int = -7\nvar d double = -7\nvar s text = \"?\"\nscript 0 main.txt\nlabel SYSTEM_START\n" + lines +
               "\nyield\n") {}

    // The order matters: the script machine is started first, then the pack index is built, so
    // that packs written before start() are found. Last comes the layer the export commands name
    // as "pic". An ASSERT here returns from start() only, not from the test.
    void start() {
        ASSERT_EQ(game.start_script(), 0) << game.compile_error();
        Engine& e = game.engine();
        // The descramble tables are set up before the pack index is built, the same order the csv
        // test uses.
        init_descramble_tables(e.files);
        ASSERT_EQ(build_pack_index(e), 0);
        // W0 exists once the script machine has started. It gets a 64 x 64 body of its own before
        // its child is made under it.
        ObjectNode* w0 = find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup);
        ASSERT_NE(w0, nullptr);
        LayerState* root = new_layer_state(e, w0);
        root->width = root->height = 64;
        ObjectNode* n = create_layer_node(e, e.script.layer_root.get(), "W0/pic", 0, 5);
        LayerState* b = new_layer_state(e, n);
        b->width = 3;
        b->height = 2;
        // 3 x 2 pixels of 4 bytes each: the 24 bytes of kPixels fill the buffer exactly.
        b->pixels = alloc_pixel_buffer(e, nullptr, 3, 2, nullptr);
        std::memcpy(b->pixels, kPixels, sizeof kPixels);
    }
    // One scheduler pass. It returns 1, or 0 when the program has already ended.
    int run() { return game.run_frames(1); }
    // folder() ends in '/', so rel is a plain relative host path with no leading separator.
    bool exists(const std::string& rel) const { return fs::exists(game.folder() + rel); }
    // A missing file opens as a failed stream and reads back as an empty vector.
    std::vector<uint8_t> read(const std::string& rel) const {
        std::ifstream in(game.folder() + rel, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::string& rel, const std::string& text) { game.write_host_file(rel, bytes_of(text)); }
    std::vector<int32_t> reports() const { return game.report_codes(); }

    // B, G, R, A: opaque colours and one half-transparent pixel.
    static constexpr uint32_t kPixels[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80102030, 0xFFFFFFFF, 0xFF000000};
    // Made from the constructor's source; its folder and engine live as long as this FileGame.
    TestGame game;
};

// --- Export -------------------------------------------------------------------------------

std::vector<uint32_t> read_png(const std::vector<uint8_t>& file, bool* has_gamma) {
    // libpng's simplified API: version must be set before begin_read. The format is set only after
    // the header is read, so finish_read converts to BGRA, which is the layer's byte order.
    // PNG_IMAGE_SIZE / 4 gives one uint32_t per pixel.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> px(PNG_IMAGE_SIZE(image) / 4);
    // A row stride of 0 lets libpng work out the row size. There is no background colour and no
    // colormap.
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
    // The gAMA chunk: its four bytes hold 45455 (1/2.2 in units of 1/100000).
    const uint8_t gama[] = {'g', 'A', 'M', 'A', 0, 0, 0xB1, 0x8F};
    *has_gamma = std::search(file.begin(), file.end(), std::begin(gama), std::end(gama)) != file.end();
    return px;
}

// R, G, B samples of a JPEG file, decoded by libjpeg.
std::vector<uint8_t> read_jpeg(const std::vector<uint8_t>& file, int& w, int& h) {
    // The default error manager handles libjpeg errors: a broken file ends the process instead of
    // returning an error.
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // The output colour space has to be chosen between reading the header and starting
    // decompression.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    w = int(cinfo.output_width);
    h = int(cinfo.output_height);
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    // Each call fills one row and advances output_scanline, so the loop stops after the last row.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * size_t(w) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // finish first, then destroy, which frees the decoder's memory.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}

TEST(FileExport, EachFormatReadsBackAsTheLayer) {
    // Five exports of the same layer in one pass. The values of argument 9 are out of range or
    // missing on purpose, and the clamped settings are checked below.
    FileGame g(R"(file 0 = "shot"; 10 = "pic"
file 0 = "Shot"; 10 = "pic"; 13 = 1; 9 = 150
file 0 = "shot"; 10 = "pic"; 11 = 1
file 0 = "both.PNG"; 1 = "copy.png"; 4 = 1; 10 = "pic"; 11 = 1; 12 = 1
file 0 = "low"; 10 = "pic"; 12 = 1; 9 = -3)");
    g.start();
    ASSERT_EQ(g.run(), 1);
    // Not one of the five exports gives a report code.
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
    const uint32_t* want = FileGame::kPixels;

    bool gamma = false;
    std::vector<uint32_t> png = read_png(g.read("shot.png"), &gamma);
    EXPECT_TRUE(gamma);
    EXPECT_EQ(png, std::vector<uint32_t>(want, want + 6));  // alpha kept
    // The engine's own PNG decoder (screen gamma 2.2) gives the same colours back.
    DecodedImage decoded;
    // Only the first six decoded pixels are compared, one per pixel of the 3 x 2 layer.
    ASSERT_EQ(decode_png_bytes(g.read("shot.png"), decoded), 0);
    EXPECT_EQ(std::vector<uint32_t>(decoded.pixels.begin(), decoded.pixels.begin() + 6), std::vector<uint32_t>(want, want + 6));

    int w = 0, h = 0;
    std::vector<uint8_t> jpg = read_jpeg(g.read("shot.jpg"), w, h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    // Quality 150 was taken as 100, the missing level as 5 and -3 as 0: the files are those
    // the encoders make with these settings.
    Engine& e = g.game.engine();
    // The encoders are run again on the same layer body, and each file must match them byte for
    // byte, so exports are deterministic. The same `made` vector is reused, so each encode
    // replaces its contents and does not append to them.
    const LayerState* pic = layer_body(find_layer_node(e, e.script.layer_root.get(), "W0/pic", kFindLeaf));
    ASSERT_NE(pic, nullptr);
    std::vector<uint8_t> made;
    ASSERT_TRUE(encode_layer_jpeg(*pic, 100, made));
    EXPECT_EQ(g.read("shot.jpg"), made);
    ASSERT_TRUE(encode_layer_png(*pic, 5, made));
    EXPECT_EQ(g.read("shot.png"), made);
    ASSERT_TRUE(encode_layer_png(*pic, 0, made));
    EXPECT_EQ(g.read("low.png"), made);
    std::vector<uint8_t> bmp = g.read("shot.bmp");
    // 54 header bytes plus 2 rows. Each row holds 3 pixels x 3 bytes = 9 bytes, padded up to the
    // next multiple of 4, which is 12: 54 + 24 = 78.
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    DecodedImage from_bmp;
    ASSERT_EQ(decode_bmp_bytes(bmp, from_bmp), 0);
    // A 24-bit BMP has no alpha channel, so only the low three bytes are compared.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(from_bmp.pixels[size_t(i)] & 0xFFFFFF, want[i] & 0xFFFFFF) << i;
    // Offset 9 of the first row is the first padding byte after its 9 pixel bytes.
    EXPECT_EQ(bmp[54 + 9], 0);  // row padding

    // The extension in any case stays; the copy takes the exported file.
    EXPECT_TRUE(g.exists("both.png"));
    // The copy done in the same command matches the exported file, so the export is written before
    // the copy runs.
    EXPECT_EQ(g.read("copy.png"), g.read("both.png"));
    // Compression level 0 changes the file but not the pixels it decodes to.
    EXPECT_EQ(read_png(g.read("low.png"), &gamma), std::vector<uint32_t>(want, want + 6));
    // No temporary ".tmp" file is left next to the export.
    EXPECT_FALSE(fs::exists(g.game.folder() + "shot.png.tmp"));
}

// Quality 100 on whole blocks of one colour: each channel comes back within a step or two, in
// its place (red is not blue); alpha is dropped.
TEST(FileExport, JpegKeepsColoursInTheirChannels) {
    // An empty game folder; it is needed only for the engine's pixel allocator.
    TestGame g;
    TestLayer l(g.engine(), 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) l.set(x, y, 0x40C86410);  // A 0x40, R 200, G 100, B 16
    std::vector<uint8_t> file;
    ASSERT_TRUE(encode_layer_jpeg(l.body, 100, file));
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = read_jpeg(file, w, h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 16);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // Each channel is allowed a difference of 3 from the colour written.
        ASSERT_NEAR(rgb[i], 200, 3);
        ASSERT_NEAR(rgb[i + 1], 100, 3);
        ASSERT_NEAR(rgb[i + 2], 16, 3);
    }
    // A lower quality makes a smaller file.
    std::vector<uint8_t> small;
    ASSERT_TRUE(encode_layer_jpeg(l.body, 1, small));
    EXPECT_LT(small.size(), file.size());
}

// Sizes are 54 + rows x padded stride. 1 x 1: 3 bytes padded to 4, total 58. 3 x 1: 9 padded to
// 12, total 66. 4 x 3: 12 bytes need no padding, 3 x 12 = 36, total 90. Byte 28 is the
// bits-per-pixel field of the info header.
TEST(FileExport, BmpSizesFollowTheStride) {
    TestGame g;
    Engine& e = g.engine();
    for (auto [w, h, size] : {std::tuple{1, 1, 58}, std::tuple{3, 1, 66}, std::tuple{4, 3, 90}}) {
        TestLayer l(e, w, h);
        std::vector<uint8_t> out;
        ASSERT_TRUE(encode_layer_bmp(l.body, out));
        EXPECT_EQ(out.size(), size_t(size)) << w;
        EXPECT_EQ(out[0], 'B');
        EXPECT_EQ(out[28], 24);
    }
    // A default layer body has no pixels, and each of the three encoders refuses it.
    LayerState empty;
    std::vector<uint8_t> out;
    EXPECT_FALSE(encode_layer_bmp(empty, out));
    EXPECT_FALSE(encode_layer_png(empty, 5, out));
    EXPECT_FALSE(encode_layer_jpeg(empty, 90, out));
}

TEST(FileExport, FailuresLeaveTheOldFileAndEndTheCommand) {
    // A missing folder and a layer that does not exist are two failures in one pass. Together they
    // leave one message box and one report; the folder is not made and the old shot.png keeps its
    // bytes.
    FileGame g(R"(file 0 = "nofolder/shot"; 10 = "pic"
let 0 = r; 1 = 1
file 0 = "shot"; 10 = "nothing"
let 0 = r; 1 = 2)");
    g.start();
    g.write("shot.png", "old");
    // Three passes, so a retry on a later pass would show up as a second dialog or report.
    g.game.run_frames(3);
    ASSERT_EQ(g.game.dialogs().message_boxes.size(), 1u);
    EXPECT_EQ(g.game.dialogs().message_boxes[0].text, "File Create Error.");
    EXPECT_FALSE(g.exists("nofolder"));
    EXPECT_EQ(g.reports(), std::vector<int32_t>{101250});
    EXPECT_EQ(g.read("shot.png"), bytes_of("old"));
}

// --- Folders, copies, deletions -------------------------------------------------------------

TEST(FileOperation, FoldersCopiesAndDeletions) {
    // Copies overwrite an existing target. A save delete on name 0 appends ".sd" whatever case the
    // name has, so "keep" survives because keep.sd does not exist. A folder delete removes only an
    // empty folder. Copying a source that does not exist makes nothing and reports nothing.
    FileGame g(R"(file 2 = "a/b/c"; 3 = 1
file 0 = "src.txt"; 1 = "a/b/dst.txt"; 4 = 1
file 0 = "src.txt"; 1 = "over.txt"; 4 = 1
file 0 = "data1"; 5 = 1
file 0 = "data2.SD"; 5 = 1
file 0 = "keep"; 5 = 1
file 2 = "empty"; 5 = 1
file 2 = "full"; 5 = 1
file 0 = "nothing.txt"; 1 = "never.txt"; 4 = 1)");
    g.start();
    // The files are written after start() but before run(), because the commands run only on the
    // first frame tick.
    g.write("src.txt", "hello");
    g.write("over.txt", "old text");
    g.write("data1.sd", "1");
    g.write("data2.sd", "2");
    g.write("keep", "k");
    fs::create_directories(g.game.folder() + "empty");
    g.write("full/x", "x");
    g.run();
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_TRUE(fs::is_directory(g.game.folder() + "a/b/c"));
    EXPECT_EQ(g.read("a/b/dst.txt"), bytes_of("hello"));
    EXPECT_EQ(g.read("over.txt"), bytes_of("hello"));
    EXPECT_FALSE(g.exists("data1.sd"));
    EXPECT_FALSE(g.exists("data2.sd"));
    EXPECT_TRUE(g.exists("keep"));  // only save files are deleted
    EXPECT_FALSE(g.exists("empty"));
    EXPECT_TRUE(g.exists("full/x"));  // a folder with files stays
    EXPECT_FALSE(g.exists("never.txt"));
}

TEST(FileOperation, DeletesSavesKeptInThePlayersDataFolder) {
    FileGame g("file 0 = \"save/data1\"; 5 = 1");
    g.start();
    Engine& e = g.game.engine();
    // While the game folder is marked not writable, save_location resolves into the player's data
    // folder, which is derived from process.appdata.
    e.core.folder_not_writable = 1;
    g.game.platform().process.appdata = g.game.folder() + "appdata";
    // base ends in a separator, since "save" is appended to it directly.
    const std::string& base = save_location(e);
    ASSERT_FALSE(base.empty());
    fs::create_directories(base + "save");
    std::ofstream(base + "save/data1.sd") << "x";
    g.run();
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
    EXPECT_FALSE(fs::exists(base + "save/data1.sd"));
}

// Copying into a folder that does not exist gives report 102220, but the script keeps running, so
// r becomes 1.
TEST(FileOperation, CopyThatCannotBeWrittenIsReported) {
    FileGame g("file 0 = \"src.txt\"; 1 = \"missing/dst.txt\"; 4 = 1\nlet 0 = r; 1 = 1");
    g.start();
    g.write("src.txt", "x");
    g.run();
    EXPECT_EQ(g.reports(), std::vector<int32_t>{102220});
    EXPECT_EQ(g.game.int_var("r"), 1);  // the command goes on
}

TEST(FileOperation, NamesOutsideTheGameFolderAreRefused) {
    const std::string cases[] = {
        "file 0 = \"src.txt\"; 1 = \"../stolen.txt\"; 4 = 1",
        "file 0 = \"../outside\"; 5 = 1",
        "file 0 = \"/tmp/x\"; 10 = \"pic\"",
        "file 0 = \"c:/windows/x.sd\"; 5 = 1",
        "file 2 = \"a/../../up\"; 3 = 1",
        "file 2 = \"//server/share\"; 3 = 1",
        "file 0 = \"d:/readme.txt\"; 6 = 1",
    };
    for (const std::string& line : cases) {
        SCOPED_TRACE(line);
        // A fresh game for each case. Each one must give exactly one report, 102200, and leave the
        // script running.
        FileGame g(line + "\nlet 0 = r; 1 = 1");
        g.start();
        g.write("src.txt", "x");
        g.run();
        EXPECT_EQ(g.reports(), std::vector<int32_t>{102200});
        // folder() ends in '/', so the first parent_path only drops that empty last part and the
        // second reaches the folder above the game folder. That is where "../stolen.txt" would
        // land.
        EXPECT_FALSE(fs::exists(fs::path(g.game.folder()).parent_path().parent_path() / "stolen.txt"));
        EXPECT_FALSE(fs::exists(fs::path(g.game.folder()).parent_path().parent_path() / "up"));
        // Not even the open command reached the platform.
        EXPECT_TRUE(g.game.platform().process.opened.empty());
    }
    EXPECT_TRUE(name_inside_game_folder("a\\..\\b"));
    // A backslash before '"' gives a literal quote. "\\" followed by '"' gives one backslash and
    // then opens a quote, so f\\"g h" becomes f\g h. Any other backslash stays as written.
    EXPECT_EQ(split_parameters(" a\t\"b c\" d\\\"e f\\\\\"g h\" x\\y "),
              (std::vector<std::string>{"a", "b c", "d\"e", "f\\g h", "x\\y"}));
    EXPECT_TRUE(name_inside_game_folder("\x95\x5C\\x"));  // a trail byte '\' is no separator
    // 0x95 0x5C is one two-byte character, so only the two ".." parts that follow count, and they
    // climb above the folder.
    EXPECT_FALSE(name_inside_game_folder("\x95\x5C\\..\\.."));
}

// Names that lead out of the game folder through symbolic links in it are refused as names
// outside it, by every kind of file operation; nothing outside changes and nothing from there
// comes in. A link that stays inside works.
TEST(FileOperation, LinksOutOfTheGameFolderAreRefused) {
    struct Case {
        const char* line;
        int32_t report;
        const char* made;  // a file the command makes in the game folder, when it runs
    };
    // Every case that goes through out, hop, chain or file_out is refused with 102200. The two
    // that go through inside, a link into the game's own sub folder, succeed.
    const Case cases[] = {
        {"file 0 = \"out/keep.txt\"; 1 = \"stolen.txt\"; 4 = 1", 102200, nullptr},
        {"file 0 = \"file_out\"; 1 = \"stolen.txt\"; 4 = 1", 102200, nullptr},
        {"file 0 = \"src.txt\"; 1 = \"out/planted.txt\"; 4 = 1", 102200, nullptr},
        {"file 0 = \"src.txt\"; 1 = \"file_out\"; 4 = 1", 102200, nullptr},
        {"file 0 = \"chain/save\"; 5 = 1", 102200, nullptr},
        {"file 2 = \"out/made\"; 3 = 1", 102200, nullptr},
        {"file 2 = \"out/empty\"; 5 = 1", 102200, nullptr},
        {"file 0 = \"out/shot\"; 10 = \"pic\"", 102200, nullptr},
        {"file 0 = \"out/../outside/keep.txt\"; 1 = \"stolen.txt\"; 4 = 1", 102200, nullptr},
        {"fileinfo 1 = \"out/keep.txt\"; 4 = 1; 7 = r", 102200, nullptr},
        {"file 0 = \"inside/keep.txt\"; 1 = \"copied.txt\"; 4 = 1", 0, "copied.txt"},
        {"file 0 = \"inside/shot\"; 10 = \"pic\"", 0, "sub/shot.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FileGame g(std::string(c.line) + "\nlet 0 = r; 1 = 1");
        g.start();
        const std::string folder = g.game.folder();
        // Beside the game folder, in a folder of its own.
        const std::string beside = folder.substr(0, folder.size() - 1) + "-beside/";
        const std::string outside = beside + "outside";
        fs::create_directories(outside + "/empty");
        std::ofstream(outside + "/keep.txt") << "keep";
        std::ofstream(outside + "/save.sd") << "save";
        // out links to the outside folder by absolute path. hop links to "out" by a relative path,
        // and chain links to "hop", so "chain/save" has to be followed through two links. file_out
        // links to a single file outside.
        fs::create_directory_symlink(outside, folder + "out");
        fs::create_directory_symlink("out", folder + "hop");
        fs::create_symlink("hop", folder + "chain");
        fs::create_symlink(outside + "/keep.txt", folder + "file_out");
        g.write("sub/keep.txt", "inside");
        // A relative link that resolves inside the game folder.
        fs::create_directory_symlink("sub", folder + "inside");
        g.write("src.txt", "x");
        g.run();
        EXPECT_EQ(g.reports(), c.report ? std::vector<int32_t>{c.report} : std::vector<int32_t>{});
        EXPECT_FALSE(g.exists("stolen.txt"));
        if (c.made) {
            EXPECT_TRUE(g.exists(c.made)) << c.made;
        }
        // The outside folder must still hold exactly its three entries, with keep.txt unchanged:
        // nothing was deleted, planted or made there.
        std::vector<std::string> left;
        for (const fs::directory_entry& d : fs::directory_iterator(outside)) left.push_back(d.path().filename());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"empty", "keep.txt", "save.sd"}));
        std::ifstream in(outside + "/keep.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
        fs::remove_all(beside);
    }
}

TEST(FileOperation, OpensWithTheDesktopsHandler) {
    // Five opens, but only three reach the desktop: a name in a folder that does not exist, and an
    // open with no name, are both dropped without a report.
    FileGame g(R"(file 0 = "ReadMe.txt"; 6 = 1; 8 = '-a "b c" d'
file 0 = "tool"; 7 = 1
file 0 = "https://Example.com/Page"; 6 = 1
file 0 = "nofolder/x.txt"; 6 = 1
file 6 = 1)");
    g.start();
    g.write("readme.txt", "r");
    g.run();
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
    auto& opened = g.game.platform().process.opened;
    ASSERT_EQ(opened.size(), 3u);
    // Names are folded to lower case before they are opened, and so is the URL.
    EXPECT_EQ(opened[0].target, g.game.folder() + "readme.txt");
    EXPECT_EQ(opened[0].args, (std::vector<std::string>{"-a", "b c", "d"}));
    EXPECT_FALSE(opened[0].wait);
    EXPECT_EQ(opened[1].target, g.game.folder() + "tool");
    EXPECT_TRUE(opened[1].wait);
    EXPECT_EQ(opened[2].target, "https://example.com/page");
}

// --- Queries ---------------------------------------------------------------------------------

TEST(FileQuery, ExistsSizeAndProgram) {
    struct Case {
        std::string line;
        std::string var;
        int64_t want;
    };
    // The name " sub/" with a trailing '/' is not found. Where both 0 and 1 are given, five.txt
    // (the name in 1) is checked, and x is ignored. A size query for a name above the folder gives
    // 0 without a report. A program query into a number variable gives 0.
    const Case cases[] = {
        {"fileinfo 0 = \"sub\"; 4 = 1; 7 = r", "r", 1},
        {"fileinfo 0 = \"sub/\"; 4 = 1; 7 = r", "r", 0},
        {"fileinfo 0 = \"five.txt\"; 4 = 1; 7 = r", "r", 0},
        {"fileinfo 1 = \"Five.TXT\"; 4 = 1; 7 = r", "r", 1},
        {"fileinfo 1 = \"sub\"; 4 = 1; 7 = r", "r", 0},
        {"fileinfo 2 = \"bg01\"; 4 = 1; 7 = r", "r", 1},
        {"fileinfo 1 = \"bg01\"; 4 = 1; 7 = r", "r", 0},
        {"fileinfo 1 = \"bg01.png\"; 4 = 1; 7 = d", "d", 1},
        {"fileinfo 3 = \"tune\"; 4 = 1; 7 = r", "r", 1},
        {"fileinfo 3 = \"bg01\"; 4 = 1; 7 = r", "r", 0},
        {"fileinfo 0 = \"x\"; 1 = \"five.txt\"; 4 = 1; 7 = r", "r", 1},
        {"fileinfo 1 = \"five.txt\"; 5 = 1; 7 = r", "r", 5},
        {"fileinfo 1 = \"sub\"; 5 = 1; 7 = r", "r", 0},
        {"fileinfo 0 = \"five.txt\"; 5 = 1; 7 = d", "d", 0},
        {"fileinfo 1 = \"../five.txt\"; 5 = 1; 7 = r", "r", 0},
        {"fileinfo 1 = \"five.txt\"; 7 = r", "r", -7},
        {"fileinfo 1 = \"five.txt\"; 6 = 1; 7 = r", "r", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FileGame g(c.line);
        g.write("five.txt", "12345");
        g.write("sub/x", "");
        g.write("tune.ogg", "o");
        // The pack is written before start(), which builds the index, so bg01 is found in it.
        g.game.write_pack("images.vpf", {{"bg01.png", bytes_of("not really a png")}});
        g.start();
        g.run();
        EXPECT_EQ(g.reports(), std::vector<int32_t>{});
        if (c.var == "r")
            EXPECT_EQ(g.game.int_var("r"), c.want);
        else
            EXPECT_EQ(g.game.double_var("d"), double(c.want));
    }
}

TEST(FileQuery, ProgramTextAndWrongVariables) {
    FileGame g(R"(fileinfo 1 = "five.txt"; 6 = 1; 7 = s
let 0 = r; 1 = 1
fileinfo 1 = "five.txt"; 4 = 1; 7 = s)");
    g.write("five.txt", "12345");
    // The headless process answers the program query from this map, keyed by the full host path.
    g.game.platform().process.associations[g.game.folder() + "five.txt"] = "/usr/bin/viewer";
    g.start();
    g.run();
    EXPECT_EQ(g.game.text_var("s"), "/usr/bin/viewer");
    // Writing the existence result into a text variable gives 101140 and ends the program, after
    // the let before it has run.
    EXPECT_EQ(g.reports(), std::vector<int32_t>{101140});
    EXPECT_TRUE(g.game.ended());
}

TEST(FileQuery, GameFileQueriesRefuseOutsideNames) {
    FileGame g("fileinfo 2 = \"../bg\"; 4 = 1; 7 = r");
    g.start();
    g.run();
    EXPECT_EQ(g.reports(), std::vector<int32_t>{102200});
    // The refused query leaves r at its marker value.
    EXPECT_EQ(g.game.int_var("r"), -7);
}

// --- Preload cache ---------------------------------------------------------------------------

TEST(Preload, TablesAsTheLoaderSeesThem) {
    // The command's table n is preload_tables[n - 1] for images and sounds alike, so 14 = 2 fills
    // t[1] and 15 = 4 fills t[3]. A missing file and table 9 add nothing and report nothing.
    FileGame g(R"(file 0 = "pic/A"; 14 = 1
file 0 = "pic/b"; 14 = 1
file 0 = "pic/a"; 14 = 1
file 0 = "pic/b"; 14 = 2
file 0 = "tune"; 15 = 4
file 0 = "missing"; 14 = 1
file 0 = "pic/a"; 14 = 9)");
    g.write("pic/a.png", "first a");
    g.write("pic/b.png", "first b");
    g.write("tune.ogg", "ogg bytes");
    g.start();
    Engine& e = g.game.engine();
    // These are the table orders the project gives the loader, set before the commands run.
    const uint8_t order[] = {1, 2, 3, 4};
    std::copy(std::begin(order), std::end(order), e.core.project.image_order);
    e.core.project.sound_order[0] = 1;
    g.run();
    EXPECT_EQ(g.reports(), std::vector<int32_t>{});
    const auto& t = e.files.preload_tables;
    // a again: one entry, now the newest, with the first load's data.
    ASSERT_EQ(t[0].count, 2);
    // Names are stored in lower case with '\' separators. Loading "pic/a" again moved it after b.
    EXPECT_EQ(t[0].entries[0].name, "pic\\b.png");
    EXPECT_EQ(t[0].entries[1].name, "pic\\a.png");
    EXPECT_EQ(t[0].entries[1].data, bytes_of("first a"));
    // 7 bytes of "first a" plus 7 bytes of "first b".
    EXPECT_EQ(t[0].total, 14u);
    ASSERT_EQ(t[1].count, 1);
    EXPECT_EQ(t[1].entries[0].data, bytes_of("first b"));
    ASSERT_EQ(t[3].count, 1);
    EXPECT_EQ(t[3].entries[0].name, "tune.ogg");
    // A later load in any case comes from the cache, table 1 first.
    g.write("pic/b.png", "changed on disk");
    FileLoadRecord r;
    ASSERT_EQ(load_file(e, r, "PIC\\B.PNG", 1, 1), 0);
    EXPECT_EQ(r.source_kind, SourceKind::Preloaded);
    // b is in t[0] and in t[1], and t[0] is searched first.
    EXPECT_EQ(r.preload_table, 0);
    EXPECT_EQ(r.data, bytes_of("first b"));
}

TEST(Preload, FullTableDropsTheOldestAndFailuresChangeNothing) {
    TestGame g("script 0 main.txt\nlabel SYSTEM_START\nyield\n");
    for (int i = 0; i < 513; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.png", i);
        // Each file holds two bytes. The first byte is i cut to 8 bits.
        g.write_host_file(name, {uint8_t(i), 1});
    }
    ASSERT_EQ(g.start_script(), 0);
    Engine& e = g.engine();
    PreloadTable& t = e.files.preload_tables[0];
    for (int i = 0; i < 513; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.png", i);
        bool full = t.count >= kPreloadTableEntries;
        // Below capacity the next slot is count. Once the table is full, the index
        // kPreloadTableEntries with the flag true drops the oldest entry.
        ASSERT_EQ(preload_file_to_cache(e, 0, full ? kPreloadTableEntries : t.count, name, 0, full), 0);
    }
    // 513 loads into 512 slots: f000 was dropped, and 512 files of 2 bytes make 1024.
    EXPECT_EQ(t.count, 512);
    EXPECT_EQ(t.entries[0].name, "f001.png");
    EXPECT_EQ(t.entries[511].name, "f512.png");
    EXPECT_EQ(t.total, 1024u);
    // A name that finds nothing changes nothing.
    std::vector<std::string> before;
    for (int i = 0; i < 512; ++i) before.push_back(t.entries[size_t(i)].name);
    preload_file_to_cache(e, 0, kPreloadTableEntries, "nothing.png", 0, true);
    for (int i = 0; i < 512; ++i) EXPECT_EQ(t.entries[size_t(i)].name, before[size_t(i)]);
    EXPECT_EQ(t.total, 1024u);
    // Neither the drops nor the missing name gave a report.
    EXPECT_EQ(g.report_codes(), std::vector<int32_t>{});

    // Beyond the cache's size limit (the other tables as good as full) a preload is refused as
    // out of memory, and the oldest entry is not given up for it.
    e.files.preload_tables[2].total = kPreloadCacheMaxBytes - 1024;
    g.write_host_file("big.png", std::vector<uint8_t>(4096, 1));
    EXPECT_EQ(preload_file_to_cache(e, 0, kPreloadTableEntries, "big.png", 0, true), -1);
    EXPECT_EQ(g.report_codes(), std::vector<int32_t>{104030});
    for (int i = 0; i < 512; ++i) EXPECT_EQ(t.entries[size_t(i)].name, before[size_t(i)]);
    EXPECT_EQ(t.count, 512);
    EXPECT_EQ(t.total, 1024u);
}

}  // namespace
}  // namespace file_commands_test
}  // namespace vantox::test
