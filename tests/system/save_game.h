#pragma once
// A small script game for save tests: the screen group "W0" given a body, and the save
// folder's files at hand.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/layer.h"
#include "tree/object_tree.h"
#include "script/variables.h"
#include "support/test_game.h"

namespace vantox::test {

class SaveGame {
public:
    explicit SaveGame(std::string_view source) : game(source) {}

    // Starts the scripts; the screen group gets a 64 x 64 body for test layers.
    void start() {
        ASSERT_EQ(game.start_script(), 0) << game.compile_error();
        ObjectNode* w0 = find_layer_node(e(), e().script.layer_root.get(), "W0", kFindGroup);
        ASSERT_NE(w0, nullptr);
        LayerState* body = new_layer_state(e(), w0);
        body->width = 64;
        body->height = 64;
    }
    Engine& e() { return game.engine(); }
    int32_t var(std::string_view name) { return game.var_number(name); }
    int run(int frames = 1) { return game.run_frames(frames); }

    std::string save_path(const std::string& name) const { return game.folder() + "save/" + name; }
    std::vector<uint8_t> read(const std::string& name) const {
        std::ifstream in(save_path(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(game.folder() + "save");
        std::ofstream(save_path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        e().platform.files->forget_listings();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(save_path(name)); }
    std::vector<int32_t> reports() const { return game.report_codes(); }

    // A leaf layer at path (below W0) of width x height with the given pixels (0xAARRGGBB).
    ObjectNode* layer(const std::string& path, int32_t w, int32_t h, const std::vector<uint32_t>& pixels,
                      int64_t key = 5) {
        ObjectNode* n = create_layer_node(e(), e().script.layer_root.get(), path, 0, key);
        LayerState* b = new_layer_state(e(), n);
        b->pixels = alloc_pixel_buffer(e(), nullptr, w, h, nullptr);
        b->width = w;
        b->height = h;
        std::memcpy(b->pixels, pixels.data(), pixels.size() * 4);
        return n;
    }
    ObjectNode* find(const std::string& path) {
        return find_layer_node(e(), e().script.layer_root.get(), path, kFindLeaf);
    }

    HeadlessDialogs& dialogs() { return game.dialogs(); }
    HeadlessProcessHost& process() { return game.platform().process; }

    TestGame game;
};

// Little-endian u32 of a file's bytes.
inline uint32_t u32_at(const std::vector<uint8_t>& b, size_t pos) {
    return uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 | uint32_t(b[pos + 3]) << 24;
}
inline uint32_t table_entry(const std::vector<uint8_t>& b, uint32_t slot) { return u32_at(b, 16 + 4 * (slot - 1)); }

}  // namespace vantox::test
