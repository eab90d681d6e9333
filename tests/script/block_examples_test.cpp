// The block examples of the game maker's reference: each one builds as a game source would and
// runs to the values the reference gives.
#include <gtest/gtest.h>

#include <string>

#include "builder/block_examples.h"
#include "builder/script_compiler.h"
#include "support/test_game.h"

namespace vantox {
namespace block_examples_test {
namespace {

TEST(BlockExamples, BuildAndRunAsTheReferenceShows) {
    ASSERT_FALSE(builder::block_examples().empty());
    for (const builder::BlockExample& x : builder::block_examples()) {
        std::string source = std::string("script 0 main.txt\nlabel SYSTEM_START\n") + x.source +
                             "label IDLE\nyield\ngoto 0 = \"IDLE\"\n";
        // Built with the layout checks of a game source.
        EXPECT_EQ(builder::compile_script_source(std::string(test::kProbeCommands) + source, true).error, "")
            << x.title;
        for (const std::vector<int64_t>& run : x.runs) {
            ASSERT_EQ(run.size(), x.results.size() + 1) << x.title;
            test::TestGame g(source);
            ASSERT_EQ(g.compile_error(), "") << x.title;
            ASSERT_EQ(g.start_script(), 0) << x.title;
            g.engine().script.variables[size_t(g.var_number(x.input))].ints[0] = run[0];
            g.run_frames(1);
            for (size_t k = 0; k < x.results.size(); ++k)
                EXPECT_EQ(g.int_var(x.results[k]), run[k + 1]) << x.title << ", " << x.input << " = " << run[0];
            EXPECT_TRUE(g.report_codes().empty()) << x.title;
            EXPECT_EQ(g.task("SYSTEM")->if_depth, 0) << x.title;
            EXPECT_EQ(g.task("SYSTEM")->loop_depth, 0) << x.title;
        }
    }
}

}  // namespace
}  // namespace block_examples_test
}  // namespace vantox
