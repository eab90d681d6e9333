#pragma once
// The executable trailer: a finished game ships as the engine's executable with its pack
// appended behind a small "VTER" trailer. When the trailer also carries a preview bitmap the
// executable is a screen saver, and the command line selects what it does.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantox {

struct Engine;
class HostFile;

// The size of the executable's own image: the end of the furthest ELF header table, segment
// or section, 0 when the file is not a readable ELF file.
uint64_t elf_plain_size(HostFile& exe);

struct ExeTrailerInfo {
    uint64_t file_size = 0;
    bool present = false;  // the magic stands at the plain size and the pack lies inside the file
    uint32_t pack_offset = 0;   // from the trailer's start
    uint32_t preview_size = 0;  // non-zero: screen-saver data
};

// Reads the trailer at plain_size. Plain size 4 means no trailer; so does a plain size equal to
// the file size.
ExeTrailerInfo read_exe_trailer(HostFile& exe, uint64_t plain_size);

// The detection at process entry (after the current folder is set): fills plain_exe_size,
// exe_file_size, appended_pack_offset and screensaver_mode, and sets release_data and
// packs_appended for a packaged executable. Returns 1 when the plain size could not be
// determined (the caller shows the "FS" box and goes on), else 0.
int check_exe_trailer(Engine& e);

// What the screen-saver command line asks for. args holds the whole command line including
// the program (argc = args.size()).
enum class ScreensaverAction { Run, Preview, End, VersionBox };
ScreensaverAction screensaver_action(const std::vector<std::string>& args, int64_t* preview_parent);

// Texts of the version box that the settings switch and the bare command line show.
inline constexpr const char* kScreensaverBoxCaption = "情報";
inline constexpr const char* kScreensaverBoxText = "スクリーンセーバー\n\nVersion 1.00";

// The preview bitmap behind the trailer (empty when there is none or it cannot be read).
std::vector<uint8_t> load_screensaver_preview_bitmap(Engine& e);

// A preview picture ready to draw: 0xFFRRGGBB pixels, rows top-down.
struct PreviewPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Decodes an uncompressed 24-bit BMP whose pixels start at byte 54; nullopt for anything the
// stored bytes do not fully hold.
std::optional<PreviewPicture> decode_preview_bitmap(std::span<const uint8_t> bmp);

}  // namespace vantox
