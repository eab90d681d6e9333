// Fails a test program that leaves an info.txt in the folder it was started from: every engine a
// test makes writes into its own temporary game folder, so a log here means some engine's paths
// were never set and it wrote where a developer runs the tests, often the source tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace vantox::test {
namespace {

class CurrentFolderGuard : public ::testing::Environment {
public:
    void SetUp() override { before_ = stamp(); }
    void TearDown() override {
        EXPECT_EQ(stamp(), before_) << "a test wrote info.txt into the current folder "
                                    << std::filesystem::current_path().string();
    }

private:
    // Size and modification time of ./info.txt; -1 when there is none.
    static std::pair<int64_t, int64_t> stamp() {
        std::error_code ec;
        std::filesystem::path p("info.txt");
        auto size = std::filesystem::file_size(p, ec);
        if (ec) return {-1, -1};
        auto time = std::filesystem::last_write_time(p, ec);
        return {int64_t(size), ec ? 0 : int64_t(time.time_since_epoch().count())};
    }
    std::pair<int64_t, int64_t> before_;
};

[[maybe_unused]] ::testing::Environment* const guard =
    ::testing::AddGlobalTestEnvironment(new CurrentFolderGuard);

}  // namespace
}  // namespace vantox::test
