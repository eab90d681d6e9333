// Images this project did not make: PNG, JPEG and GIF files that installed Debian packages ship.
// Each must decode; where the engine's transforms leave pixels unchanged (8-bit PNG without a
// gAMA chunk, RGB or grey JPEG, a GIF whose first image covers its screen) the pixels must equal
// those of an independent decoder, ImageMagick. Files or tools that are absent are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image_decode.h"
#include "image_fixtures.h"

namespace vantox {
namespace image_real_files_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kImageMagick = "/usr/bin/convert";

// Image files below the roots, walked once for all tests.
const std::vector<fs::path>& installed_images() {
    static const std::vector<fs::path> all = [] {
        std::vector<fs::path> found;
        for (const char* root : {"/usr/share/doc", "/usr/share/icons", "/usr/share/pixmaps", "/usr/share/qt6/doc",
                                 "/usr/share/help"}) {
            std::error_code ec;
            if (!fs::is_directory(root, ec)) continue;
            for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
                 it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (ec) break;
                std::string ext = it->path().extension().string();
                std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
                if ((ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif") && it->is_regular_file(ec) &&
                    it->file_size(ec) <= 4 * 1024 * 1024)
                    found.push_back(it->path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    return all;
}

// Up to `limit` files with one of the extensions, spread evenly over the sorted list so that
// several packages are covered.
std::vector<fs::path> shipped_files(std::initializer_list<const char*> extensions, size_t limit) {
    std::vector<fs::path> all;
    for (const fs::path& p : installed_images()) {
        std::string ext = p.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        for (const char* e : extensions)
            if (ext == e) all.push_back(p);
    }
    if (all.size() <= limit) return all;
    std::vector<fs::path> picked;
    for (size_t i = 0; i < limit; ++i) picked.push_back(all[i * all.size() / limit]);
    return picked;
}

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ImageMagick's R, G, B, A bytes of the file (its first image), or empty.
std::vector<uint8_t> reference_rgba(const fs::path& p) {
    std::string command = std::string(kImageMagick) + " '" + p.string() + "[0]' -depth 8 rgba:- 2>/dev/null";
    std::vector<uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.insert(out.end(), buf, buf + n);
    pclose(pipe);
    return out;
}


// Compares colour where the reference is not fully transparent, alpha everywhere.
void expect_same_pixels(const fs::path& p, const DecodedImage& image, const std::vector<uint8_t>& rgba) {
    ASSERT_EQ(rgba.size(), size_t(image.width) * image.height * 4) << p;
    size_t mismatches = 0;
    for (size_t i = 0; i < size_t(image.width) * image.height; ++i) {
        uint32_t px = image.pixels[i];
        uint8_t r = uint8_t(px >> 16), g = uint8_t(px >> 8), b = uint8_t(px), a = uint8_t(px >> 24);
        const uint8_t* ref = &rgba[4 * i];
        bool same = a == ref[3] && (a == 0 || (r == ref[0] && g == ref[1] && b == ref[2]));
        if (!same && mismatches++ < 3)
            ADD_FAILURE() << p << " pixel " << i << ": " << std::hex << px << " vs " << int(ref[0]) << ","
                          << int(ref[1]) << "," << int(ref[2]) << "," << int(ref[3]);
    }
    EXPECT_EQ(mismatches, 0u) << p;
}

// PNG chunks before the image data: bit depth and whether a gAMA chunk is present.
bool png_is_plain(const std::vector<uint8_t>& f) {
    if (f.size() < 33 || f[24] != 8) return false;
    for (size_t pos = 8; pos + 8 <= f.size();) {
        uint32_t length = uint32_t(f[pos]) << 24 | f[pos + 1] << 16 | f[pos + 2] << 8 | f[pos + 3];
        std::string type(f.begin() + long(pos + 4), f.begin() + long(pos + 8));
        if (type == "gAMA") return false;
        if (type == "IDAT") return true;
        pos += 12 + size_t(length);
    }
    return false;
}

struct Totals {
    int decoded = 0, compared = 0;
};

template <class Decode, class Comparable>
Totals check_files(const std::vector<fs::path>& files, Decode decode, Comparable comparable) {
    Totals t;
    bool reference = fs::exists(kImageMagick);
    for (const fs::path& p : files) {
        std::vector<uint8_t> bytes = read_file(p);
        DecodedImage image;
        int result = decode(bytes, image);
        EXPECT_EQ(result, 0) << p;
        if (result != 0) continue;
        ++t.decoded;
        if (!reference || !comparable(bytes, image)) continue;
        std::vector<uint8_t> rgba = reference_rgba(p);
        if (rgba.empty()) continue;
        expect_same_pixels(p, image, rgba);
        ++t.compared;
    }
    return t;
}

TEST(ShippedImages, PngFiles) {
    std::vector<fs::path> files = shipped_files({".png"}, 40);
    if (files.empty()) GTEST_SKIP() << "no PNG files installed";
    Totals t = check_files(files, decode_png_bytes,
                           [](const std::vector<uint8_t>& f, const DecodedImage&) { return png_is_plain(f); });
    std::printf("PNG: %d decoded, %d compared with ImageMagick\n", t.decoded, t.compared);
}

TEST(ShippedImages, JpegFiles) {
    std::vector<fs::path> files = shipped_files({".jpg", ".jpeg"}, 30);
    if (files.empty()) GTEST_SKIP() << "no JPEG files installed";
    Totals t = check_files(files, decode_jpeg_bytes, [](const std::vector<uint8_t>& f, const DecodedImage&) {
        int n = test::reference_jpeg(f).components;
        return n == 1 || n == 3;
    });
    std::printf("JPEG: %d decoded, %d compared with ImageMagick\n", t.decoded, t.compared);
}

TEST(ShippedImages, GifFiles) {
    std::vector<fs::path> files = shipped_files({".gif"}, 40);
    if (files.empty()) GTEST_SKIP() << "no GIF files installed";
    auto decode = [](std::span<const uint8_t> f, DecodedImage& out) { return decode_gif_bytes(f, out); };
    Totals t = check_files(files, decode, [](const std::vector<uint8_t>&, const DecodedImage& image) {
        const GifFrame& f = image.gif_frames[0];
        return f.left == 0 && f.top == 0 && f.width == image.width && f.height == image.height;
    });
    std::printf("GIF: %d decoded, %d compared with ImageMagick\n", t.decoded, t.compared);
}

}  // namespace
}  // namespace image_real_files_test
}  // namespace vantox
