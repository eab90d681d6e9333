#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/host_files_posix.h"

namespace vantox {
namespace {

namespace fs = std::filesystem;

class PosixHostFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "vantox-host-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ + "/";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void put(const std::string& rel, const std::string& text) {
        fs::path p = fs::u8path(root_ + rel);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string contents(const std::string& rel) {
        std::ifstream in(fs::u8path(root_ + rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::string read_all(HostFile& f) {
        std::string s(size_t(f.size()), '\0');
        EXPECT_TRUE(f.read_exact(0, s.data(), s.size()));
        return s;
    }
    std::string root_;
};

// Names in a given installation folder resolve as in the current folder; the folder itself is
// host bytes, taken as they are even when they have no Shift-JIS form.
TEST_F(PosixHostFilesTest, NamesResolveInAHostFolderOfAnyName) {
    put("andr\xC3\xA9/Sub/Data.TXT", "inside");
    put("top.txt", "top");
    PosixHostFiles files(root_);
    const std::string folder = root_ + "andr\xC3\xA9/";
    std::unique_ptr<HostFile> f = files.open_read(folder, "sub\\data.txt");
    ASSERT_TRUE(f);
    EXPECT_EQ(read_all(*f), "inside");
    EXPECT_FALSE(files.open_read(folder, "top.txt"));
    ASSERT_TRUE(files.open_read("TOP.TXT"));
    EXPECT_FALSE(files.open_read("sub\\data.txt"));
}

// Only regular files open; a FIFO would block open() until its other end came.
TEST_F(PosixHostFilesTest, NonRegularFilesAreRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo((root_ + "pipe.vpf").c_str(), 0600), 0);
    fs::create_directory(root_ + "folder.vpf");
    PosixHostFiles files(root_);
    for (const char* name : {"pipe.vpf", "PIPE.VPF", "folder.vpf"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(files.open_read(name));
        EXPECT_FALSE(files.open_write({}, name, HostWriteMode::Append));
        EXPECT_FALSE(files.open_write({}, name, HostWriteMode::CreateNew));
    }
    // A save's temporary file is opened the same way; the old file stays as it was.
    put("game.sd", "old");
    ASSERT_EQ(::mkfifo((root_ + "game.sd.tmp").c_str(), 0600), 0);
    const uint8_t bytes[] = {'n', 'e', 'w'};
    EXPECT_NE(files.replace_file({}, "game.sd", bytes, false), 0);
    std::unique_ptr<HostFile> old = files.open_read("game.sd");
    ASSERT_TRUE(old);
    EXPECT_EQ(read_all(*old), "old");
}

TEST_F(PosixHostFilesTest, WritesAppendCreateAndRemoveIgnoringCase) {
    put("Log.TXT", "a");
    PosixHostFiles files(root_);
    struct Case {
        const char* name;
        HostWriteMode mode;
        bool opens;
        const char* host_name;  // the file that holds the write
        const char* after;
    };
    const Case cases[] = {
        {"log.txt", HostWriteMode::Append, true, "Log.TXT", "ab"},
        {"LOG.txt", HostWriteMode::CreateNew, false, "Log.TXT", "ab"},
        {"new.txt", HostWriteMode::CreateNew, true, "new.txt", "b"},
        {"New.Txt", HostWriteMode::CreateNew, false, "new.txt", "b"},
        {"more.TXT", HostWriteMode::Append, true, "more.TXT", "b"},
        {"no-folder\\x.txt", HostWriteMode::Append, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HostWriteFile> f = files.open_write({}, c.name, c.mode);
        ASSERT_EQ(bool(f), c.opens);
        if (f) { EXPECT_TRUE(f->write("b", 1)); }
        f.reset();
        if (c.host_name) { EXPECT_EQ(contents(c.host_name), c.after); }
    }
    EXPECT_TRUE(files.remove_file({}, "LOG.TXT"));
    EXPECT_FALSE(fs::exists(root_ + "Log.TXT"));
    EXPECT_FALSE(files.remove_file({}, "log.txt"));
    EXPECT_TRUE(files.remove_file(root_, "NEW.TXT"));
    EXPECT_FALSE(fs::exists(root_ + "new.txt"));
}

// A file written from pieces holds exactly the bytes they stand for, however the writes cut
// them: more pieces than one gathered write takes, empty ones, a chunk of one byte, ranges of
// the very file being replaced.
TEST_F(PosixHostFilesTest, AFileWrittenFromPiecesHoldsTheirBytes) {
    std::string old_text;
    for (int i = 0; i < 3000; ++i) old_text += char('a' + i % 26);
    std::vector<std::string> small;
    for (int i = 0; i < 1500; ++i) small.push_back(std::to_string(i) + ",");
    const std::string tail = "end";
    std::vector<uint8_t> big(100000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    auto bytes = [](const std::string& t) { return std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()); };
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(1) << 20}) {
        SCOPED_TRACE(chunk);
        put("game.sd", old_text);
        PosixHostFiles files(root_);
        files.write_chunk = chunk;
        files.flush_to_disk = false;
        std::unique_ptr<HostFile> old = files.open_read("game.sd");
        ASSERT_TRUE(old);
        std::vector<FilePiece> pieces;
        pieces.push_back({{}, old.get(), 10, 5});
        for (const std::string& t : small) pieces.push_back({bytes(t)});
        pieces.push_back({});
        pieces.push_back({big});
        pieces.push_back({{}, old.get(), 0, old->size()});
        pieces.push_back({{}, old.get(), 0, 0});
        pieces.push_back({bytes(tail)});
        std::vector<uint8_t> want;
        ASSERT_TRUE(join_pieces(pieces, want));
        ASSERT_EQ(files.replace_file({}, "game.sd", pieces, false), 0);
        old.reset();
        EXPECT_EQ(contents("game.sd"), std::string(want.begin(), want.end()));
        EXPECT_FALSE(fs::exists(root_ + "game.sd.tmp"));
    }
}

// A piece whose file cannot be read fails the write; the old file stays whole.
TEST_F(PosixHostFilesTest, APieceThatCannotBeReadFailsTheWholeWrite) {
    struct Unreadable final : HostFile {
        uint64_t size() const override { return 1 << 20; }
        int64_t read_at(uint64_t, void*, size_t) override { return -1; }
    } unreadable;
    put("game.sd", "old");
    PosixHostFiles files(root_);
    const uint8_t head[] = {'n', 'e', 'w'};
    const FilePiece pieces[] = {{head}, {{}, &unreadable, 0, 100}};
    EXPECT_EQ(files.replace_file({}, "game.sd", pieces, false), EIO);
    EXPECT_EQ(contents("game.sd"), "old");
    EXPECT_FALSE(fs::exists(root_ + "game.sd.tmp"));
}

}  // namespace
}  // namespace vantox
