#pragma once
// The executable trailer: a finished game ships as the engine's executable with its pack
// appended behind a small "VTER" trailer. When the trailer also carries a preview bitmap the
// executable is a screen saver, and the command line selects what it does.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screensaver_preview.h"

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
// packs_appended for a packaged executable. 0, or -1 when the plain size could not be
// determined (the caller shows the "FS" box and goes on).
int check_exe_trailer(Engine& e);

// What the screen-saver command line asks for. args holds the whole command line including
// the program (argc = args.size()).
enum class ScreensaverAction { Run, Preview, End, VersionBox };
ScreensaverAction screensaver_action(const std::vector<std::string>& args, int64_t* preview_parent);

// Answers the screen-saver command line of a packaged screen saver: 0 run the engine (as the
// saver, full-screen); -1 end the process now (the caller releases its mutexes). The preview
// is drawn into the window the command line names where the display system allows it; where it
// does not, a message box says so.
int handle_screensaver_args(Engine& e, const std::vector<std::string>& args, ScreensaverPreview& preview,
                            const std::function<void(std::string_view caption, std::string_view text)>& show_message_box);

// Texts (Shift-JIS) of the version box that the settings switch and the bare command line
// show: "情報", "スクリーンセーバー\n\nVersion 1.00"; and where no preview can be drawn:
// "この表示環境ではプレビューを表示できません。"
inline constexpr const char* kScreensaverBoxCaption = "\x8f\xee\x95\xf1";
inline constexpr const char* kScreensaverBoxText = "\x83X\x83N\x83\x8a\x81[\x83\x93\x83Z\x81[\x83o\x81[\n\nVersion 1.00";
inline constexpr const char* kScreensaverNoPreviewText =
    "\x82\xb1\x82\xcc\x95\\\x8e\xa6\x8a\xc2\x8b\xab\x82\xc5\x82\xcd\x83v\x83\x8c\x83r\x83\x85\x81[\x82\xf0\x95\\\x8e\xa6"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81" "B";

// The preview bitmap behind the trailer (empty when there is none or it cannot be read).
std::vector<uint8_t> load_screensaver_preview_bitmap(Engine& e);

// Decodes an uncompressed 24-bit BMP whose pixels start at byte 54; nullopt for anything the
// stored bytes do not fully hold.
std::optional<PreviewPicture> decode_preview_bitmap(std::span<const uint8_t> bmp);

}  // namespace vantox
