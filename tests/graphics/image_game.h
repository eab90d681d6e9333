#pragma once
// A test game with the object trees made and the screen group "W0" given a 100 x 100 body to
// hold test layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "graphics/layer.h"
#include "script/object_roots.h"
#include "support/test_game.h"

namespace vantox::test {

class ImageGame : public ::testing::Test {
protected:
    void SetUp() override {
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

    Engine& e() { return game.engine(); }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) { game.write_host_file(name, bytes); }
    // A leaf layer "W0/<name>" with a body.
    ObjectNode* layer(const std::string& name) {
        ObjectNode* n = create_layer_node(e(), e().script.layer_root.get(), "W0/" + name, 0, 1);
        new_layer_state(e(), n);
        return n;
    }
    std::vector<int32_t> report_codes() const { return game.report_codes(); }
    // The image pixels of a body as 0xAARRGGBB values.
    static std::vector<uint32_t> pixels_of(const LayerState& s) {
        const uint32_t* p = reinterpret_cast<const uint32_t*>(s.pixels);
        return std::vector<uint32_t>(p, p + size_t(s.width) * size_t(s.height));
    }

    TestGame game;
    ObjectNode* screen_ = nullptr;
};

}  // namespace vantox::test
