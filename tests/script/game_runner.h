#pragma once
// Helpers of the command tests: run a game's source for some frames, read its log array.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/game_harness.h"

namespace vantox::testing {

inline std::unique_ptr<GameHarness> run_game(const std::string& source, int frames = 1) {
    auto g = std::make_unique<GameHarness>(source);
    EXPECT_EQ(g->compile_error(), "");
    EXPECT_EQ(g->start(), 0);
    g->run_frames(frames);
    return g;
}

// The values a game appended to its array `log`, counted by its variable `n`.
inline std::vector<int64_t> log_of(GameHarness& g) {
    std::vector<int64_t> out;
    for (int64_t k = 0; k < g.int_var("n"); ++k) out.push_back(g.int_var("log", k));
    return out;
}

}  // namespace vantox::testing
