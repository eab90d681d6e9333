// The builder's script source: refusals with their line, and the [scripts] section of a game.
#include <gtest/gtest.h>

#include "builder/game_source.h"
#include "builder/script_compiler.h"

namespace vantox {
namespace {

struct Refusal {
    const char* source;
    const char* error;
};

TEST(ScriptBuilder, RefusesBadSourceNamingTheLine) {
    const Refusal cases[] = {
        {"script 0 a\nfly 0=1\n", "line 2: unknown command fly"},
        {"script 0 a\nnop9 0=y\n", "line 2: unknown variable y at column 2"},
        {"script 0 a\nnop9 0 1\n", "line 2: argument needs an operator: 0 1"},
        {"script 0 a\nnop9 x=1\n", "line 2: argument needs an id: x=1"},
        {"script 0 a\nnop9 0=\"open\n", "line 2: unterminated text at column 6"},
        {"script 0 a\nnop9 0=(1\n", "line 2: expected ) at column 3"},
        {"script 0 a\nnop9 0->nowhere\n", "line 2: no label nowhere in this script"},
        {"var v int 1 2 3 4 5 6 7 8 9\n", "line 1: more than 8 dimensions"},
        {"var v float\n", "line 1: unknown type float"},
        {"nop9\n", "line 1: statement outside a script"},
        {"script 0 a\nscript 0 b\n", "line 2: script 0 twice"},
        {"script x a\n", "bad number: stoul"},
    };
    for (const Refusal& c : cases) EXPECT_EQ(builder::compile_script_source(c.source).error, c.error) << c.source;
}

TEST(ScriptBuilder, ScriptsSectionOfAGameSource) {
    builder::GameSource source;
    std::string error;
    ASSERT_TRUE(builder::parse_game_source("[scripts]\nvar v int\nscript 0 main.txt\n\nlabel SYSTEM_START\nnop9\n",
                                           source, error))
        << error;
    builder::BuildOutput out;
    ASSERT_TRUE(builder::build_game(source, out, error)) << error;
    for (const char* name : {"vtbin\\vtc.vbn", "vtbin\\vtt.vbn", "vtbin\\vtt_list.vbn", "vtbin\\vtv.vbn",
                             "vtbin\\vtl.vbn", "vtbin\\vtt00000.vbn"})
        EXPECT_TRUE(out.count(name)) << name;
    // The line table keeps the game source's line numbers (unscrambled here by scrambling again).
    std::vector<uint8_t> script = out["vtbin\\vtt00000.vbn"];
    builder::scramble_sections(script);
    EXPECT_EQ(script[script.size() - 4], 6);
    ASSERT_TRUE(builder::parse_game_source("[scripts]\nscript 0 a\nfly\n", source, error));
    EXPECT_FALSE(builder::build_game(source, out, error));
    EXPECT_EQ(error, "line 3: unknown command fly");
}

}  // namespace
}  // namespace vantox
