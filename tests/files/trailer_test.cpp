/*
 * Checks how an executable carrying a game is read. elf_plain_size measures the ELF part, and
 * read_exe_trailer looks after it for a trailer that locates an optional preview bitmap, carried
 * modules and the appended pack. check_exe_trailer turns that into the engine's packs_appended,
 * release_data and screensaver_mode flags before build_pack_index runs. The screen saver tests
 * cover command-line parsing, preview bitmap decoding and handle_screensaver_args, which answers
 * through a preview window or a message box callback. tiny_elf and bmp24 build minimal inputs in
 * memory, which are read through MemoryFile.
 */
#include <gtest/gtest.h>

#include "base/byte_reader.h"
#include "base/carried_module.h"
#include "base/sjis.h"
#include "files/loader.h"
#include "files/trailer.h"
#include "files_fixture.h"

namespace vantox::test {
namespace trailer_test {
namespace {

using ::testing::IsEmpty;

// The smallest ELF file the size rule accepts: a 64-bit header and one segment over the first
// `size` bytes.
std::vector<uint8_t> tiny_elf(uint32_t size) {
    std::vector<uint8_t> f(size, 0);
    // ELF identification: class 2 is 64-bit, data 1 is little-endian, and version is 1.
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), f.begin());
    put_u64(f.data() + 32, 64);  // program headers
    put_u16(f.data() + 52, 64);  // header size
    // Each program header is 56 bytes, and the next field gives a count of one.
    put_u16(f.data() + 54, 56);
    put_u16(f.data() + 56, 1);
    put_u64(f.data() + 64 + 8, 0);      // segment offset
    put_u64(f.data() + 64 + 32, size);  // segment file size
    return f;
}

// A 24-bit bottom-up BMP; each pixel's blue byte is its index, green 0x80, red its row.
std::vector<uint8_t> bmp24(int32_t w, int32_t h) {
    // Rows are padded to a multiple of four bytes: width 3 gives 9 bytes rounded up to 12, and
    // width 4 gives 12.
    uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    // A negative height marks a top-down bitmap; the row count is its magnitude.
    uint32_t rows = uint32_t(h < 0 ? -h : h);
    // 54 bytes is the 14-byte file header plus the 40-byte info header.
    std::vector<uint8_t> b(54 + stride * rows, 0);
    b[0] = 'B';
    b[1] = 'M';
    put_u32(b.data() + 14, 40);
    put_u32(b.data() + 18, uint32_t(w));
    put_u32(b.data() + 22, uint32_t(h));
    put_u16(b.data() + 26, 1);
    put_u16(b.data() + 28, 24);
    // r counts stored rows, so in a bottom-up bitmap stored row 0 is the bottom of the picture.
    for (uint32_t r = 0; r < rows; ++r)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b.data() + 54 + r * stride + uint32_t(x) * 3;
            p[0] = uint8_t(x);
            p[1] = 0x80;
            p[2] = uint8_t(r);
        }
    return b;
}

// Nothing is appended to the test binary, so its plain size equals its file size. A file that is
// not ELF and a segment reaching past the file both give 0.
TEST(ExeTrailer, PlainSizeOfARealExecutableIsItsFileSize) {
    PosixHostFiles host;
    auto exe = host.open_executable();
    ASSERT_TRUE(exe);
    EXPECT_EQ(elf_plain_size(*exe), exe->size());
    MemoryFile not_elf(bytes_of(std::string(100, 'x')));
    EXPECT_EQ(elf_plain_size(not_elf), 0u);
    std::vector<uint8_t> lying = tiny_elf(200);
    put_u64(lying.data() + 64 + 32, 0xFFFFFFFFFFFFFF00ull);  // a segment far beyond the file
    MemoryFile lying_file(lying);
    EXPECT_EQ(elf_plain_size(lying_file), 0u);
}

TEST(ExeTrailer, TrailerIsTrustedOnlyWhereItFits) {
    std::vector<uint8_t> pack;
    ASSERT_TRUE(builder::write_pack({entry("a", "x")}, pack));
    std::vector<uint8_t> plain = tiny_elf(200);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint64_t plain;
        bool present;
        uint32_t preview;
    };
    std::vector<uint8_t> saver = builder::write_packaged_executable(plain, pack, bmp24(4, 2));
    std::vector<uint8_t> no_magic = builder::write_packaged_executable(plain, pack);
    // Byte 200 is the first byte after the 200-byte ELF, where the trailer starts; changing it
    // leaves no trailer.
    no_magic[200] = 'X';
    std::vector<uint8_t> far_pack = builder::write_packaged_executable(plain, pack);
    // The word at 204 is set to 1,048,576, far past the end of this small file, so the pack
    // location is refused.
    put_u32(far_pack.data() + 204, 1u << 20);
    std::vector<uint8_t> size_four = builder::write_packaged_executable(plain, pack);
    // A plain size of 4 never counts as packaged, even with these bytes placed right after it.
    std::copy_n("VTER", 4, size_four.begin() + 4);
    for (const Case& c : {Case{"packaged", builder::write_packaged_executable(plain, pack), 200, true, 0},
                          Case{"screen saver", saver, 200, true, uint32_t(bmp24(4, 2).size())},
                          Case{"nothing appended", plain, 200, false, 0}, Case{"no magic", no_magic, 200, false, 0},
                          Case{"pack beyond the file", far_pack, 200, false, 0},
                          Case{"plain size 4 never packaged", size_four, 4, false, 0}}) {
        MemoryFile f(c.file);
        ExeTrailerInfo info = read_exe_trailer(f, c.plain);
        // file_size equals the file's length in every case, and preview_size is nonzero only for
        // the screen saver.
        EXPECT_EQ(info.present, c.present) << c.what;
        EXPECT_EQ(info.preview_size, c.preview) << c.what;
        EXPECT_EQ(info.file_size, c.file.size()) << c.what;
    }
}

// A single-file game carries the program's modules between the preview and the pack: each is
// found by its name with its exact bytes, the pack stays where the trailer says, and a block
// that does not fit before the pack gives nothing rather than a read past it.
TEST(ExeTrailer, CarriedModulesAreFoundByNameBeforeThePack) {
    std::vector<uint8_t> pack;
    ASSERT_TRUE(builder::write_pack({entry("a", "x")}, pack));
    const std::vector<builder::CarriedModuleFile> modules = {{"libone.so", bytes_of("first module")},
                                                             {"libtwo.so", bytes_of("second")}};
    const std::vector<uint8_t> preview = bmp24(4, 2);
    const std::vector<uint8_t> carrying = builder::write_packaged_executable(tiny_elf(200), pack, preview, modules);
    // The block starts after the 200 ELF bytes, 16 further bytes and the preview.
    const size_t block = 200 + 16 + preview.size();  // the modules' block
    std::vector<uint8_t> overlong = carrying;
    put_u32(overlong.data() + block + 8 + 4, uint32_t(carrying.size()));  // the first module's size
    std::vector<uint8_t> no_magic = carrying;
    no_magic[block] = 'X';
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* name;
        const char* bytes;  // null: not found
    } cases[] = {
        {"first", carrying, "libone.so", "first module"},
        {"second", carrying, "libtwo.so", "second"},
        {"a name not carried", carrying, "libthree.so", nullptr},
        {"a name's prefix", carrying, "libone", nullptr},
        {"none carried", builder::write_packaged_executable(tiny_elf(200), pack, preview), "libone.so", nullptr},
        {"a module running into the pack", overlong, "libtwo.so", nullptr},
        {"a block without its magic", no_magic, "libone.so", nullptr},
        {"no trailer", tiny_elf(200), "libone.so", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile f(c.file);
        auto read = [&](uint64_t at, uint8_t* out, size_t n) { return f.read_exact(at, out, n); };
        // find_carried_module reads only through the callback, here over the in-memory file. A hit
        // gives the offset and size of the module's bytes within that file.
        std::optional<CarriedModule> found = find_carried_module(c.file.size(), read, c.name);
        // A module must be found exactly when the case names its bytes; a prefix of a carried name
        // does not match.
        ASSERT_EQ(found.has_value(), c.bytes != nullptr);
        if (found) {
            EXPECT_EQ(std::vector<uint8_t>(c.file.begin() + ptrdiff_t(found->offset),
                                           c.file.begin() + ptrdiff_t(found->offset + found->size)),
                      bytes_of(c.bytes));
        }
    }
    MemoryFile f(carrying);
    ExeTrailerInfo info = read_exe_trailer(f, 200);
    ASSERT_TRUE(info.present);
    EXPECT_EQ(info.preview_size, preview.size());
    // pack_offset counts from the end of the plain part, so the pack starts at 200 + pack_offset.
    EXPECT_TRUE(std::equal(pack.begin(), pack.end(), carrying.begin() + 200 + info.pack_offset));
}

class PackagedGame : public GameFolder {};

// With a trailer, the appended pack is used before the loose vtbin/vtc.vbn. update1.vpf beside the
// executable is not read, since only.txt still loads as "packed".
TEST_F(PackagedGame, AppendedPackIsFoundBeforeLooseFiles) {
    std::vector<uint8_t> pack;
    ASSERT_TRUE(builder::write_pack({entry("vtbin\\vtc.vbn", "from the executable", true), entry("only.txt", "packed")}, pack));
    write("game.bin", builder::write_packaged_executable(tiny_elf(200), pack));
    write("vtbin/vtc.vbn", bytes_of("loose"));
    // An update pack beside a packaged executable is not used.
    write_pack("update1.vpf", {entry("only.txt", "update")});
    // reset_engine takes the executable path that check_exe_trailer opens.
    reset_engine((root_ / "game.bin").string());
    EXPECT_EQ(check_exe_trailer(e()), 0);
    EXPECT_EQ(e().files.packs_appended, 1);
    EXPECT_EQ(e().files.release_data, 1);
    EXPECT_EQ(e().files.screensaver_mode, 0);
    ASSERT_EQ(build_pack_index(e()), 0);
    for (auto [name, text] : {std::pair<std::string, std::string>{"vtbin\\vtc.vbn", "from the executable"}, {"only.txt", "packed"}}) {
        FileLoadRecord rec;
        ASSERT_EQ(load_file(e(), rec, name, 1, 1), 0) << name;
        EXPECT_EQ(std::string(rec.data.begin(), rec.data.end()), text);
        EXPECT_EQ(rec.source_kind, SourceKind::Pack);
    }
    EXPECT_THAT(report_codes(), IsEmpty());

    // The same folder without the trailer: loose files first.
    write("game.bin", tiny_elf(200));
    reset_engine((root_ / "game.bin").string());
    EXPECT_EQ(check_exe_trailer(e()), 0);
    EXPECT_EQ(e().files.packs_appended, 0);
    ASSERT_EQ(build_pack_index(e()), 0);
    FileLoadRecord rec;
    ASSERT_EQ(load_file(e(), rec, "vtbin\\vtc.vbn", 1, 1), 0);
    EXPECT_EQ(std::string(rec.data.begin(), rec.data.end()), "loose");
}

TEST_F(PackagedGame, ScreenSaverPreviewComesFromTheTrailer) {
    std::vector<uint8_t> pack;
    ASSERT_TRUE(builder::write_pack({entry("a", "x")}, pack));
    std::vector<uint8_t> bmp = bmp24(4, 2);
    write("saver.bin", builder::write_packaged_executable(tiny_elf(300), pack, bmp));
    reset_engine((root_ / "saver.bin").string());
    EXPECT_EQ(check_exe_trailer(e()), 0);
    // A trailer carrying a preview sets screensaver_mode, and the preview loads back byte for
    // byte.
    EXPECT_EQ(e().files.screensaver_mode, 1);
    EXPECT_EQ(load_screensaver_preview_bitmap(e()), bmp);
    // Not an executable at all: the caller shows its "FS" box.
    write("plain.txt", bytes_of("not elf"));
    reset_engine((root_ / "plain.txt").string());
    EXPECT_EQ(check_exe_trailer(e()), -1);
    EXPECT_EQ(e().files.packs_appended, 0);
}

// Switches start with / or - in either case. No switch, /c or -C:123 give the version box. /p or
// -P followed by a number give a preview whose parent comes from the leading digits (77x gives
// 77), and /a ends. Anything else runs, including /p with no number, /c followed by another
// argument, a bare c or a lone /. parent stays -1 unless a preview is chosen.
TEST(ScreenSaver, CommandLineSwitches) {
    using A = ScreensaverAction;
    struct Case {
        std::vector<std::string> args;
        A action;
        int64_t parent;
    };
    for (const Case& c : {Case{{"saver"}, A::VersionBox, -1}, Case{{"saver", "/c"}, A::VersionBox, -1},
                          Case{{"saver", "-C:123"}, A::VersionBox, -1}, Case{{"saver", "/p", "1234"}, A::Preview, 1234},
                          Case{{"saver", "-P", "77x"}, A::Preview, 77}, Case{{"saver", "/a", "99"}, A::End, -1},
                          Case{{"saver", "/s"}, A::Run, -1}, Case{{"saver", "/S"}, A::Run, -1},
                          Case{{"saver", "-x"}, A::Run, -1}, Case{{"saver", "/p"}, A::Run, -1},
                          Case{{"saver", "/c", "5"}, A::Run, -1}, Case{{"saver", "c"}, A::Run, -1},
                          Case{{"saver", "/"}, A::Run, -1}}) {
        int64_t parent = -1;
        EXPECT_EQ(screensaver_action(c.args, &parent), c.action) << c.args.back();
        EXPECT_EQ(parent, c.parent) << c.args.back();
    }
}

TEST(ScreenSaver, PreviewBitmapsStayInsideTheirBytes) {
    // Pixels come out as 0xAARRGGBB with alpha 0xFF. Pixel 0 sits at x 0 on the top picture row,
    // which is stored row 1, so it has red 1, green 0x80 and blue 0.
    auto pic = decode_preview_bitmap(bmp24(4, 2));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->width, 4);
    EXPECT_EQ(pic->height, 2);
    // Bottom-up rows: the top row of the picture is the last stored row (red 1).
    EXPECT_EQ(pic->pixels[0], 0xFF018000u);
    EXPECT_EQ(pic->pixels[3], 0xFF018003u);
    // Pixel 4 opens the second picture row, which is stored row 0.
    EXPECT_EQ(pic->pixels[4], 0xFF008000u);

    auto padded = decode_preview_bitmap(bmp24(3, 2));  // 9-byte rows padded to 12
    ASSERT_TRUE(padded);
    // Pixel 3 opens the second row at x 0, so the three padding bytes of each stored row were
    // skipped.
    EXPECT_EQ(padded->pixels[3], 0xFF008000u);
    auto top_down = decode_preview_bitmap(bmp24(3, -2));
    ASSERT_TRUE(top_down);
    EXPECT_EQ(top_down->height, 2);
    // With a negative height the first stored row is the top, so pixel 0 has red 0.
    EXPECT_EQ(top_down->pixels[0], 0xFF008000u);

    std::vector<uint8_t> truncated = bmp24(4, 2);
    truncated.pop_back();
    std::vector<uint8_t> deep = bmp24(4, 2);
    put_u16(deep.data() + 28, 32);
    std::vector<uint8_t> huge = bmp24(4, 2);
    put_u32(huge.data() + 18, 0x7FFFFFFF);
    // Each of these is refused: one byte short, a depth of 32, a width of 0x7FFFFFFF, and ten
    // bytes with no header.
    for (const auto& bad : {truncated, deep, huge, std::vector<uint8_t>(10, 'B')}) EXPECT_FALSE(decode_preview_bitmap(bad));
}

}  // namespace
}  // namespace trailer_test
}  // namespace vantox::test

namespace vantox::test {
namespace trailer_test {
namespace {

// Records the parent window and picture it is handed and returns the preset result, which is
// Closed unless a test changes it.
class FakePreview final : public ScreensaverPreview {
public:
    Result result = Result::Closed;
    int64_t parent = -1;
    PreviewPicture picture;
    Result run(int64_t parent_window, const PreviewPicture& p) override {
        parent = parent_window;
        picture = p;
        return result;
    }
};

// /s returns 0. /a and the bare name return -1, and only the bare name shows a box. /p 4711 runs
// the preview with parent 4711 and the 4×2 picture, then returns -1; when the preview reports
// Unsupported, a box appears instead. Box texts are compared in their Shift-JIS form via
// utf8_to_sjis.
TEST_F(PackagedGame, ScreenSaverCommandLineIsAnswered) {
    std::vector<uint8_t> pack;
    ASSERT_TRUE(builder::write_pack({entry("a", "x")}, pack));
    write("saver.bin", builder::write_packaged_executable(tiny_elf(300), pack, bmp24(4, 2)));
    reset_engine((root_ / "saver.bin").string());
    ASSERT_EQ(check_exe_trailer(e()), 0);
    std::vector<std::string> boxes;
    auto box = [&](std::string_view caption, std::string_view text) { boxes.push_back(std::string(caption) + "|" + std::string(text)); };
    FakePreview preview;
    EXPECT_EQ(handle_screensaver_args(e(), {"saver", "/s"}, preview, box), 0);
    EXPECT_EQ(handle_screensaver_args(e(), {"saver", "/a", "1"}, preview, box), -1);
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_EQ(handle_screensaver_args(e(), {"saver"}, preview, box), -1);
    EXPECT_EQ(boxes, std::vector<std::string>{utf8_to_sjis("情報|スクリーンセーバー\n\nVersion 1.00")});
    boxes.clear();
    EXPECT_EQ(handle_screensaver_args(e(), {"saver", "/p", "4711"}, preview, box), -1);
    EXPECT_EQ(preview.parent, 4711);
    EXPECT_EQ(preview.picture.width, 4);
    EXPECT_EQ(preview.picture.pixels.size(), 8u);
    EXPECT_THAT(boxes, IsEmpty());
    preview.result = ScreensaverPreview::Result::Unsupported;
    EXPECT_EQ(handle_screensaver_args(e(), {"saver", "/p", "4711"}, preview, box), -1);
    EXPECT_EQ(boxes, std::vector<std::string>{utf8_to_sjis("情報|この表示環境ではプレビューを表示できません。")});
}

}  // namespace
}  // namespace trailer_test
}  // namespace vantox::test
