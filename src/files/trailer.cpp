/*
 * Finds where the executable's own ELF image ends, reads the trailer stored there, and records in
 * the files state whether a pack is appended and whether the executable is a screen saver.
 * check_exe_trailer gets the plain size from elf_plain_size, hands it to read_exe_trailer and
 * copies the result into FilesState. load_screensaver_preview_bitmap later reads the preview size
 * and bytes again relative to plain_exe_size, so it relies on check_exe_trailer having run first.
 * handle_screensaver_args sorts the command line with screensaver_action and, for a preview,
 * decodes the bitmap into opaque pixels for the preview window.
 */
#include "files/trailer.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "base/elf_size.h"
#include "base/format_constants.h"
#include "core/engine.h"
#include "platform/host_files.h"
#include "platform/platform.h"

namespace vantox {

namespace {

namespace fmt = formats;

// A preview larger than this is not a preview.
constexpr uint32_t kMaxPreviewSize = 64u << 20;

}  // namespace

uint64_t elf_plain_size(HostFile& exe) {
    // elf_image_end receives the file size and a callback that reads through read_exact; its
    // result is returned as it is.
    return elf_image_end(exe.size(), [&exe](uint64_t at, uint8_t* out, size_t n) { return exe.read_exact(at, out, n); });
}

ExeTrailerInfo read_exe_trailer(HostFile& exe, uint64_t plain_size) {
    ExeTrailerInfo info;
    info.file_size = exe.size();
    // Every early return leaves present false and pack_offset 0, but file_size is already filled.
    if (plain_size == 0 || plain_size == 4 || plain_size >= info.file_size) return info;
    uint8_t raw[fmt::kExeTrailerSize];
    if (!exe.read_exact(plain_size, raw, sizeof raw)) return info;
    if (!std::equal(raw, raw + 4, fmt::kExeTrailerMagic)) return info;
    ByteReader r(raw, sizeof raw);
    r.skip(4);
    // The layout is the magic at 0, the pack offset at 4 and the preview size at 8;
    // load_screensaver_preview_bitmap reads that same size field at plain size + 8.
    uint32_t pack_offset = r.u32();
    uint32_t preview_size = r.u32();
    // The appended pack's header must lie inside the file, or every later read would fail.
    if (plain_size + pack_offset + fmt::kPackHeaderSize > info.file_size) return info;
    info.present = true;
    info.pack_offset = pack_offset;
    info.preview_size = preview_size;
    return info;
}

int check_exe_trailer(Engine& e) {
    FilesState& f = e.files;
    std::unique_ptr<HostFile> exe = e.platform.files ? e.platform.files->open_executable() : nullptr;
    if (!exe) return -1;
    uint64_t plain = elf_plain_size(*exe);
    // A plain size above 32 bits is stored as 0, so read_exe_trailer finds no trailer and the
    // function returns -1.
    f.plain_exe_size = plain <= UINT32_MAX ? uint32_t(plain) : 0;
    ExeTrailerInfo info = read_exe_trailer(*exe, f.plain_exe_size);
    f.exe_file_size = info.file_size;
    if (info.present) {
        f.appended_pack_offset = info.pack_offset;
        f.screensaver_mode = info.preview_size != 0;
        f.release_data = 1;
        f.packs_appended = 1;
    }
    // A valid ELF size without a trailer still gives 0; only a zero plain size gives -1.
    return f.plain_exe_size == 0 ? -1 : 0;
}

ScreensaverAction screensaver_action(const std::vector<std::string>& args, int64_t* preview_parent) {
    size_t argc = args.size();
    // For example, "/P 1234" gives letter p with three arguments and so Preview, "-c" alone gives
    // VersionBox, and "/s" or any unrecognised argument gives Run.
    if (argc <= 1) return ScreensaverAction::VersionBox;
    const std::string& s = args[1];
    char letter = 0;
    if (s.size() >= 2 && (s[0] == '/' || s[0] == '-')) {
        letter = s[1];
        if (letter >= 'A' && letter <= 'Z') letter = char(letter - 'A' + 'a');
    }
    if (argc == 3 && letter == 'p') {
        // The window number as the C library reads it: leading digits, 0 when there are none.
        int64_t parent = 0;
        for (char c : args[2]) {
            // The bound keeps parent * 10 + 9 within INT64_MAX, and reading stops at the first
            // non-digit, so "12ab" gives 12.
            if (c < '0' || c > '9' || parent > (INT64_MAX - 9) / 10) break;
            parent = parent * 10 + (c - '0');
        }
        if (preview_parent) *preview_parent = parent;
        return ScreensaverAction::Preview;
    }
    if (argc == 3 && letter == 'a') return ScreensaverAction::End;
    if (argc == 2 && letter == 'c') return ScreensaverAction::VersionBox;
    return ScreensaverAction::Run;
}

int handle_screensaver_args(Engine& e, const std::vector<std::string>& args, ScreensaverPreview& preview,
                            const std::function<void(std::string_view caption, std::string_view text)>& show_message_box) {
    int64_t parent = 0;
    // Every action except Run ends the process, so every other case returns -1.
    switch (screensaver_action(args, &parent)) {
        case ScreensaverAction::Run:
            return 0;
        case ScreensaverAction::End:
            return -1;
        case ScreensaverAction::VersionBox:
            show_message_box(kScreensaverBoxCaption, kScreensaverBoxText);
            return -1;
        case ScreensaverAction::Preview: {
            // A bitmap that cannot be shown leaves the preview black.
            PreviewPicture picture;
            if (auto decoded = decode_preview_bitmap(load_screensaver_preview_bitmap(e))) picture = std::move(*decoded);
            if (preview.run(parent, picture) == ScreensaverPreview::Result::Unsupported)
                show_message_box(kScreensaverBoxCaption, kScreensaverNoPreviewText);
            return -1;
        }
    }
    return 0;
}

std::vector<uint8_t> load_screensaver_preview_bitmap(Engine& e) {
    const FilesState& f = e.files;
    std::unique_ptr<HostFile> exe = e.platform.files ? e.platform.files->open_executable() : nullptr;
    if (!exe) return {};
    uint8_t raw[4];
    // The preview bitmap follows directly behind the trailer; a size of 0, one above the limit, or
    // one running past the file gives an empty result.
    if (!exe->read_exact(uint64_t(f.plain_exe_size) + 8, raw, 4)) return {};
    uint32_t size = ByteReader(raw, 4).u32();
    uint64_t start = uint64_t(f.plain_exe_size) + fmt::kExeTrailerSize;
    if (size == 0 || size > kMaxPreviewSize || start + size > exe->size()) return {};
    std::vector<uint8_t> bmp(size);
    if (!exe->read_exact(start, bmp.data(), bmp.size())) return {};
    return bmp;
}

std::optional<PreviewPicture> decode_preview_bitmap(std::span<const uint8_t> bmp) {
    ByteReader r(bmp);
    if (r.u8() != 'B' || r.u8() != 'M') return std::nullopt;
    // Offset 14 is the start of the info header. The pixels are always read from byte 54 (a
    // 14-byte file header plus a 40-byte info header), and the file's own pixel-offset field is
    // not consulted.
    r.seek(14);
    uint32_t header_size = r.u32();
    int32_t width = r.i32();
    int32_t height = r.i32();
    r.skip(2);  // planes
    uint16_t bits = r.u16();
    uint32_t compression = r.u32();
    // INT32_MIN is rejected because negating it to get the row count would overflow.
    if (r.failed() || header_size < 40 || bits != 24 || compression != 0 || width <= 0 || height == 0 ||
        height == INT32_MIN)
        return std::nullopt;
    // Rows are padded to 4 bytes; a negative height stores them top-down.
    uint64_t stride = (uint64_t(width) * 3 + 3) & ~uint64_t(3);
    uint64_t rows = uint64_t(height < 0 ? -int64_t(height) : height);
    if (54 + stride * rows > bmp.size()) return std::nullopt;
    PreviewPicture pic;
    pic.width = width;
    pic.height = int32_t(rows);
    pic.pixels.resize(size_t(uint64_t(width) * rows));
    for (uint64_t y = 0; y < rows; ++y) {
        // In a bottom-up file (positive height), output row 0 takes the last stored row.
        uint64_t src_row = height < 0 ? y : rows - 1 - y;
        const uint8_t* src = bmp.data() + 54 + src_row * stride;
        uint32_t* dst = pic.pixels.data() + y * uint64_t(width);
        for (int32_t x = 0; x < width; ++x, src += 3)
            dst[x] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
    }
    return pic;
}

}  // namespace vantox
