#pragma once
// What image loading keeps between commands: the one image archive and the libjpeg object that
// decodes its pictures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantox {

// Where picture i's streams lie in the archive: colour at offset, alpha right after it.
struct ArchiveEntry {
    uint32_t offset = 0, size = 0, alpha_size = 0;
};

// The archive of paired JPEG images that scripts have loaded. Its tables were checked against
// the file's size and copied when it was loaded (a stream may cover the tables, which the
// unscrambling then changes), and its streams are unscrambled.
struct ImageArchive {
    std::vector<uint8_t> file_image;  // empty when none is loaded
    std::vector<ArchiveEntry> entries;
    std::string name;
    int32_t image_count = 0;
    uint32_t alpha_flag = 0;
    uint32_t header_value_1 = 0;
    uint32_t header_value_2 = 0;
    uint32_t header_value_3 = 0;
};

// Window n's mouse position in game coordinates and its base size, for the layer query's pixel
// under the mouse.
struct WindowPointer {
    int64_t mouse_x = -1, mouse_y = -1;
    int64_t base_width = 0, base_height = 0;
};

// libjpeg's decompression object for archive pictures, created on first use and kept.
struct ArchiveJpegDecoder;
struct ArchiveJpegDecoderDeleter {
    void operator()(ArchiveJpegDecoder* decoder) const;
};

struct Engine;

struct ImageState {
    ImageArchive archive;
    // Tick thread (the layer query): the mouse over window n; false when it does not exist.
    // Installed by the application (install_engine_hooks).
    bool (*window_pointer)(Engine& e, int n, WindowPointer* out) = nullptr;
    std::unique_ptr<ArchiveJpegDecoder, ArchiveJpegDecoderDeleter> archive_decoder;
};

}  // namespace vantox
