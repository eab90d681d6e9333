#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_process.h"

namespace vantox {
namespace posix_process_test {
namespace {

// Locks live in a runtime folder of the test's own.
class PosixProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("vantox-rt-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        old_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
    std::string old_;
    PosixProcessHost host_;
};

TEST_F(PosixProcessTest, ALockIsHeldOnceAndFreedWithItsHolder) {
    auto a = host_.try_lock(":home:a:vantox");
    ASSERT_TRUE(a);
    EXPECT_FALSE(host_.try_lock(":home:a:vantox"));
    auto b = host_.try_lock(":home:b:vantox");  // another installation
    EXPECT_TRUE(b);
    a.reset();
    EXPECT_TRUE(host_.try_lock(":home:a:vantox"));
}

TEST_F(PosixProcessTest, ActivationRequestsReachTheHolder) {
    auto lock = host_.try_lock("name");
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->take_activation_request());
    host_.request_activation("name");
    host_.request_activation("name");
    EXPECT_TRUE(lock->take_activation_request());
    EXPECT_FALSE(lock->take_activation_request());  // both requests taken at once
    host_.request_activation("nobody holds this");  // harmless
}

// A lock nobody asks to come forward holds its lock file only: no activation socket, so a
// start under a low descriptor limit spends one descriptor on it, not two.
TEST_F(PosixProcessTest, ALockThatIsNotActivatableHoldsNoSocket) {
    auto lock = host_.try_lock("quiet", 0, false);
    ASSERT_TRUE(lock);
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_NE(entry.path().extension(), ".sock") << entry.path();
    host_.request_activation("quiet");  // nobody listens: harmless
    EXPECT_FALSE(lock->take_activation_request());
    EXPECT_FALSE(host_.try_lock("quiet"));  // still a lock
}

// A started program does not inherit the lock: the restart's instance check passes.
TEST_F(PosixProcessTest, StartedProgramsDoNotInheritLocks) {
    auto lock = host_.try_lock("inherit");
    ASSERT_TRUE(lock);
    std::string marker = (folder_ / "fds").string();
    // The child lists its open descriptors; the lock file must not be among them.
    ASSERT_TRUE(host_.start_detached("/bin/sh", {"-c", "ls -l /proc/self/fd > " + marker}));
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) ::usleep(10000);
    ::usleep(50000);
    std::ifstream in(marker);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str().find(".lock"), std::string::npos) << ss.str();
    EXPECT_FALSE(host_.start_detached("/no/such/program", {}));
}

// A start waits, bounded, for a lock another start holds only for a moment.
TEST_F(PosixProcessTest, ALockIsWaitedForUpToTheTimeGiven) {
    auto other = host_.try_lock("vantol1");
    ASSERT_TRUE(other);
    EXPECT_FALSE(host_.try_lock("vantol1", 50));  // held throughout
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.reset();
    });
    auto mine = host_.try_lock("vantol1", 10000);
    release.join();
    EXPECT_TRUE(mine);
}

// Without a session runtime folder the locks go into a folder of the user's own, mode 0700,
// never into a file in /tmp that another user's copy could hold.
TEST_F(PosixProcessTest, WithoutARuntimeFolderLocksLiveInAPrivateFolder) {
    ::unsetenv("XDG_RUNTIME_DIR");
    std::string stem = lock_file_stem("x");
    std::filesystem::path folder = std::filesystem::path(stem).parent_path();
    EXPECT_EQ(folder.string(), "/tmp/vantox-" + std::to_string(::geteuid()));
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(host_.try_lock("vantox lock test " + std::to_string(::getpid())));
}

TEST_F(PosixProcessTest, ExePathKeepsLinksAndMakesPathsAbsolute) {
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(host_.exe_path("/games/x/./vantox"), "/games/x/vantox");
    EXPECT_EQ(host_.exe_path("./game/vantox"), cwd + "/game/vantox");
    EXPECT_EQ(host_.exe_path("sh").front(), '/');  // found through PATH
}

TEST_F(PosixProcessTest, FoldersAndFacts) {
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(host_.special_folder(SpecialFolder::AppData), "/data/home");
    ::unsetenv("XDG_DATA_HOME");
    MachineFacts f = host_.machine_facts();
    EXPECT_GE(f.cpu_count, 1);
    EXPECT_GT(f.mem_total_bytes, 0u);
    // The processor's part alone is the same.
    MachineFacts p = host_.processor_facts();
    EXPECT_EQ(p.cpu_count, f.cpu_count);
    EXPECT_EQ(p.cpu_brand, f.cpu_brand);
    EXPECT_EQ(p.sse2, f.sse2);
    // The memory status scripts read: the machine's, available no more than installed.
    MemoryFacts m = host_.memory_facts();
    EXPECT_GT(m.total_bytes, 0u);
    EXPECT_GT(m.avail_bytes, 0u);
    EXPECT_LE(m.avail_bytes, m.total_bytes);
}

TEST(PosixClock, MonotonicAndSleeps) {
    PosixClock clock;
    uint32_t a = clock.now_ms();
    clock.sleep_ms(5);
    uint32_t b = clock.now_ms();
    EXPECT_GE(b - a, 5u);
    LocalTime t = clock.local_time();
    EXPECT_GE(t.year, 2024);
}

}  // namespace
}  // namespace posix_process_test
}  // namespace vantox
