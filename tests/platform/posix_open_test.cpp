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
#include <string>
#include <vector>

#include "platform/posix/posix_process.h"

namespace vantox {
namespace posix_open_test {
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
        // The desktop's type database, answering from two files a test writes (and failing
        // while they are missing, as for a type without a handler).
        std::ofstream(dir / "bin" / "xdg-mime") << "#!/bin/sh\ncase \"$2\" in\n  filetype) cat '"
                                                << (dir / "mime").string() << "';;\n  default) cat '"
                                                << (dir / "default").string() << "';;\nesac\n";
        ::chmod((dir / "bin" / "xdg-mime").c_str(), 0755);
        old_data_home = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        if (old_data_home.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", old_data_home.c_str(), 1);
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
    std::string old_path, old_data_home;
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

// The query names the program the desktop opens the type with (its desktop entry's Exec), and
// open-and-wait runs that program itself and waits for it: the opener would end at once.
TEST_F(PosixOpen, TheDesktopsHandlerIsTheAssociatedProgramAndIsWaitedFor) {
    std::ofstream(dir / "mime") << "text/plain\n";
    std::ofstream(dir / "default") << "fake-edit.desktop\n";
    fs::create_directories(dir / "share" / "applications" / "fake");
    std::ofstream(dir / "share" / "applications" / "fake" / "edit.desktop")
        << "[Desktop Action x]\nExec=wrong\n[Desktop Entry]\nName=Edit\nExec=fakeedit --line \"a b\" %f\n";
    script(dir / "bin" / "fakeedit", "edited");
    std::string doc = (dir / "doc.txt").string();
    EXPECT_EQ(host.associated_program(doc), (dir / "bin" / "fakeedit").string());
    ASSERT_TRUE(host.open_with_default(doc, {}, true));
    EXPECT_EQ(read("edited"), "--line\na b\n" + doc + "\n");  // there as soon as the call returns
    // A handler that is not installed, or no handler named: the opener.
    std::ofstream(dir / "share" / "applications" / "fake" / "edit.desktop") << "[Desktop Entry]\nExec=nothere %f\n";
    EXPECT_EQ(host.associated_program(doc), (dir / "bin" / "xdg-open").string());
    fs::remove(dir / "default");
    EXPECT_EQ(host.associated_program(doc), (dir / "bin" / "xdg-open").string());
}

TEST(DesktopExec, FieldCodesQuotingAndEscapes) {
    using Words = std::vector<std::string>;
    const std::string f = "/g/a b.txt";
    struct Case {
        const char* exec;
        Words words;
    } cases[] = {
        {"app %f", {"app", f}},
        {"app %U --new", {"app", f, "--new"}},
        {"app", {"app", f}},  // no field code: the file still goes along
        {"app %i %c %k -a", {"app", "-a", f}},
        {"\"my app\" \"a\\\\\"b\" %f", {"my app", "a\"b", f}},
        {"app 100%% %F %f", {"app", "100%", f}},  // one file however many codes
        {"app \"%f\"", {"app", "%f", f}},         // inside quotes a code is text
        {"app --file=%f -x", {"app", "--file=" + f, "-x"}},  // within a word, in its place
        {"app --url=%u %f", {"app", "--url=" + f}},
        {"app --all=%F", {"app", "--all=", f}},  // a list of files only stands alone
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(desktop_exec_words(c.exec, f), c.words) << c.exec;
}

}  // namespace
}  // namespace posix_open_test
}  // namespace vantox
