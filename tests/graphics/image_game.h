#pragma once
// An engine over a game folder in a fresh temporary directory, with the object trees made and
// the screen group "W0" given a 100 x 100 body to hold test layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "graphics/layer.h"
#include "platform/platform.h"
#include "platform/posix/host_files_posix.h"
#include "script/object_tree.h"

namespace vantox::test {

class ImageGame : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "vantox-images-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
        host_ = std::make_unique<PosixHostFiles>(root_.string());
        platform_.files = host_.get();
        engine_ = std::make_unique<Engine>(platform_);
        ASSERT_EQ(init_object_trees(e()), 0);
        // The project's image order: png, bmp, jpg, gif.
        const uint8_t order[] = {1, 2, 3, 4};
        std::copy(std::begin(order), std::end(order), e().core.project.image_order);
        screen_ = find_layer_node(e(), e().script.layer_root.get(), "W0", kFindGroup);
        ASSERT_NE(screen_, nullptr);
        LayerState* s = new_layer_state(e(), screen_);
        s->width = 100;
        s->height = 100;
    }
    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    Engine& e() { return *engine_; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(root_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        host_->forget_listings();
    }
    // A leaf layer "W0/<name>" with a body.
    ObjectNode* layer(const std::string& name) {
        ObjectNode* n = create_layer_node(e(), e().script.layer_root.get(), "W0/" + name, 0, 1);
        new_layer_state(e(), n);
        return n;
    }
    std::vector<int32_t> report_codes() const {
        std::vector<int32_t> out;
        for (const auto& r : engine_->core.errors.reports) out.push_back(r.code);
        return out;
    }
    // The image pixels of a body as 0xAARRGGBB values.
    static std::vector<uint32_t> pixels_of(const LayerState& s) {
        const uint32_t* p = reinterpret_cast<const uint32_t*>(s.pixels);
        return std::vector<uint32_t>(p, p + size_t(s.width) * size_t(s.height));
    }

    std::filesystem::path root_;
    std::unique_ptr<PosixHostFiles> host_;
    Platform platform_;
    std::unique_ptr<Engine> engine_;
    ObjectNode* screen_ = nullptr;
};

}  // namespace vantox::test
