// The README's example game, taken from the README as it stands: its source with the two images
// it asks for, built by the builder from the source folder into a game folder, run headless
// for a while. A maker who copies it must see it run cleanly, so any line on standard error
// (a note of a missing image or face, an error) fails it.
#include <gtest/gtest.h>
#include <png.h>

#include "platform/program_run.h"

namespace vantox {
namespace readme_example_test {
namespace {

using test::Program;
using test::read_text;
namespace fs = std::filesystem;

// The first code block after the line that holds `item`: the lines indented at least as much
// as its first line, with that indentation taken off; empty when there is none.
std::string code_block_after(const std::string& text, const std::string& item) {
    std::istringstream lines(text);
    std::string line, out;
    bool in_item = false;
    size_t indent = std::string::npos;
    size_t blanks = 0;
    while (std::getline(lines, line)) {
        if (!in_item) {
            in_item = line.find(item) != std::string::npos;
            continue;
        }
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) {
            if (indent != std::string::npos) ++blanks;
            continue;
        }
        if (indent == std::string::npos) {
            // The block starts at the first line indented past the item's text.
            if (first < 7) continue;
            indent = first;
        } else if (first < indent) {
            break;
        }
        out.append(blanks, '\n');
        blanks = 0;
        out += line.substr(indent) + "\n";
    }
    return out;
}

// A w x h PNG file of one colour 0xRRGGBBAA.
void write_png(const fs::path& path, uint32_t w, uint32_t h, uint32_t rgba) {
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < w * h; ++i)
        for (int shift : {24, 16, 8, 0}) pixels.push_back(uint8_t(rgba >> shift));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w, image.height = h;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << path;
}

TEST(ReadmeExample, BuildsAndRunsWithoutANote) {
    const std::string source = code_block_after(read_text(VANTOX_SOURCE_ROOT "/README.md"), "**The source.**");
    ASSERT_NE(source.find("[scripts]"), std::string::npos) << "no example source found in README.md";
    Program p;
    // The maker's folder: the source and, beside it, a 640x480 picture and a transparent 600x60 one.
    const fs::path mygame = p.runtime() / "mygame";
    fs::create_directories(mygame);
    std::ofstream(mygame / "game.vts") << source;
    write_png(mygame / "bg.png", 640, 480, 0x305080FF);
    write_png(mygame / "msg.png", 600, 60, 0x00000000);
    // vtbuild SOURCE-FOLDER OUTPUT-FOLDER, its messages kept: a warning is a fault of the example.
    const fs::path built_log = p.runtime() / "vtbuild.txt";
    std::string command = std::string("'") + VANTOX_VTBUILD + "' '" + mygame.string() + "/' '" + p.game.folder() +
                          "' >'" + built_log.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_text(built_log.string());
    EXPECT_EQ(read_text(built_log.string()).find("warning"), std::string::npos) << read_text(built_log.string());
    p.start({"QT_QPA_PLATFORM=offscreen", "VANTOX_STARTUP_LOG=1"});
    ASSERT_TRUE(p.wait_until_running()) << p.error_output();
    ASSERT_TRUE(p.wait_for_step("first frame presented")) << read_text(p.game.folder() + "info.txt");
    // The first line types out in about two thirds of a second.
    EXPECT_FALSE(p.exited(1500)) << p.error_output();
    p.signal(SIGTERM);
    ASSERT_TRUE(p.exited(test::kEndMs));
    EXPECT_TRUE(WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0);
    EXPECT_EQ(p.error_output(), "");
}

}  // namespace
}  // namespace readme_example_test
}  // namespace vantox
