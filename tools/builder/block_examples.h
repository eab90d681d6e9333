#pragma once
// Worked examples of the block layout (if, elseif, else, loops) for the game maker's reference.
// The reference shows them as they stand, and a test builds each one as a game source and runs
// it with the values given, so what the reference shows is what the engine does.

#include <cstdint>
#include <span>
#include <vector>

namespace vantox::builder {

struct BlockExample {
    const char* title = "";
    const char* explanation = "";
    const char* source = "";  // [scripts] lines, its variables declared; runs from its first line
    const char* input = "";   // the int variable set before it runs
    std::vector<const char*> results;        // the int variables read after it ran
    std::vector<std::vector<int64_t>> runs;  // per run: the input's value, then each result's
};

std::span<const BlockExample> block_examples();

}  // namespace vantox::builder
