// Opening files as the desktop does, on POSIX: programs run with their arguments as given
// (never through a shell), everything else goes to the desktop's opener, here a stand-in for
// xdg-open found on PATH that records what it was asked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/posix_process.h"

namespace vantox {
namespace {

namespace fs = std::filesystem;

class PosixOpen : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vantox-open-" + std::to_string(::getpid()));
        fs::create_directories(dir / "bin");
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((dir / "bin").string() + ":" + old_path).c_str(), 1);
        // Each argument on a line of its own.
        script(dir / "bin" / "xdg-open", "opened");
        script(dir / "tool", "ran");
        std::ofstream(dir / "doc.txt") << "text";
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }
    void script(const fs::path& p, const std::string& out) {
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << (dir / out).string() << "'\n";
        ::chmod(p.c_str(), 0755);
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    std::string old_path;
    PosixProcessHost host;
};

TEST_F(PosixOpen, ProgramsGetTheirArgumentsAndTheRestGoesToTheOpener) {
    ASSERT_TRUE(host.open_with_default((dir / "tool").string(), {"a b", "x; touch hacked"}, true));
    EXPECT_EQ(read("ran"), "a b\nx; touch hacked\n");
    EXPECT_FALSE(fs::exists(dir / "hacked"));

    ASSERT_TRUE(host.open_with_default((dir / "doc.txt").string(), {"dropped"}, true));
    EXPECT_EQ(read("opened"), (dir / "doc.txt").string() + "\n");
    ASSERT_TRUE(host.open_with_default("https://example.com/a", {}, true));
    EXPECT_EQ(read("opened"), "https://example.com/a\n");
    EXPECT_FALSE(host.open_with_default("", {}, false));
}

TEST_F(PosixOpen, AssociatedPrograms) {
    EXPECT_EQ(host.associated_program((dir / "tool").string()), (dir / "tool").string());
    EXPECT_EQ(host.associated_program((dir / "doc.txt").string()), (dir / "bin" / "xdg-open").string());
    EXPECT_EQ(host.associated_program((dir / "missing.txt").string()), "");
    EXPECT_EQ(host.associated_program(dir.string()), "");
}

}  // namespace
}  // namespace vantox
