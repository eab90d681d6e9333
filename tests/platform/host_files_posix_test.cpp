#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/posix/host_files_posix.h"

namespace vantox {
namespace host_files_posix_test {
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

// Names below the game folder that lead elsewhere through symbolic links: every operation
// refuses a link out of the folder (to a folder, to a file, through a chain, through "..",
// dangling) and leaves what is outside as it was; links that stay inside work. The game folder
// itself is reached through a link, as a development folder is.
TEST_F(PosixHostFilesTest, LinksOutOfTheFolderAreRefusedByEveryOperation) {
    struct Case {
        const char* name;    // the link, or the name through it, as the game gives it
        bool is_folder;      // a folder: the operations act on names below it
        bool stays_inside;
    };
    const Case cases[] = {
        {"out", true, false},                       // relative link to a folder outside
        {"abs_out", true, false},                   // absolute link to a folder outside
        {"chain", true, false},                     // a link to a link to a folder outside
        {"out\\..\\outside", true, false},          // ".." taken after the link
        {"file_out", false, false},                 // a link to a file outside
        {"Inside", true, true},                     // relative link to a folder inside
        {"abs_inside", true, true},                 // absolute link to a folder inside
        {"file_in", false, true},                   // a link to a file inside
    };
    // Resolved beneath the folder by the kernel, and checked before use where the kernel cannot.
    for (bool beneath : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (beneath ? "" : " (checked)"));
            TearDown();
            SetUp();
            for (const char* folder : {"outside/", "game/sub/"}) {
                put(std::string(folder) + "keep.txt", "keep");
                fs::create_directories(root_ + folder + "empty");
            }
            fs::create_directory_symlink("game", root_ + "gamelink");
            fs::create_directory_symlink("../outside", root_ + "game/out");
            fs::create_directory_symlink(root_ + "outside", root_ + "game/abs_out");
            fs::create_directory_symlink("out", root_ + "game/hop");
            fs::create_symlink("hop", root_ + "game/chain");
            fs::create_symlink("../outside/keep.txt", root_ + "game/file_out");
            fs::create_directory_symlink("sub", root_ + "game/inside");
            fs::create_directory_symlink(root_ + "game/sub", root_ + "game/abs_inside");
            fs::create_symlink("sub/keep.txt", root_ + "game/file_in");
            PosixHostFiles files(root_ + "gamelink");
            files.resolve_beneath = beneath;

            const std::string base = c.name;
            const std::string file = c.is_folder ? base + "\\keep.txt" : base;
            const uint8_t bytes[] = {'n', 'e', 'w'};
            const bool ok = c.stays_inside;
            EXPECT_EQ(files.leaves_folder({}, file), !ok);
            EXPECT_EQ(bool(files.open_read(file)), ok);
            EXPECT_EQ(files.stat_path({}, file).exists, ok);
            EXPECT_EQ(bool(files.open_write({}, file, HostWriteMode::Append)), ok);
            if (c.is_folder) {
                EXPECT_EQ(files.leaves_folder({}, base + "\\fresh.txt"), !ok);
                EXPECT_EQ(bool(files.open_write({}, base + "\\fresh.txt", HostWriteMode::CreateNew)), ok);
                std::vector<HostFolderEntry> entries;
                EXPECT_EQ(files.list_folder(base, entries), ok);
                EXPECT_EQ(files.make_folder({}, base + "\\made") == 0, ok);
                EXPECT_EQ(files.remove_folder({}, base + "\\empty") == 0, ok);
                EXPECT_EQ(files.replace_file({}, base + "\\saved.sd", bytes, true) == 0, ok);
            }
            EXPECT_EQ(files.replace_file({}, file, bytes, false), ok ? 0 : EXDEV);
            EXPECT_EQ(files.remove_file({}, file), ok);

            EXPECT_EQ(contents("outside/keep.txt"), "keep");
            EXPECT_TRUE(fs::is_directory(root_ + "outside/empty"));
            for (const char* made : {"fresh.txt", "made", "saved.sd", "saved.sd.tmp", "keep.txt.tmp"})
                EXPECT_FALSE(fs::exists(root_ + "outside/" + made)) << made;
            if (ok && c.is_folder) {
                EXPECT_FALSE(fs::exists(root_ + "game/sub/keep.txt"));
                EXPECT_TRUE(fs::is_directory(root_ + "game/sub/made"));
                EXPECT_EQ(contents("game/sub/saved.sd"), "new");
            }
        }
    }
}

// A dangling link is followed by a file's creation: one out of the folder is refused, one that
// stays inside works; a name
// written through a link to a file's temporary name never writes there; the player's data
// folder, given as a host folder, is kept to the same way.
TEST_F(PosixHostFilesTest, DanglingLinksAndTemporaryNamesStayInside) {
    for (bool beneath : {true, false}) {
        SCOPED_TRACE(beneath ? "beneath" : "checked");
        TearDown();
        SetUp();
        fs::create_directories(root_ + "outside");
        fs::create_directories(root_ + "game");
        fs::create_directories(root_ + "data");
        fs::create_symlink("../outside/new.txt", root_ + "game/dangling");
        fs::create_symlink("../outside/victim", root_ + "game/game.sd.tmp");
        fs::create_directory_symlink("../outside", root_ + "data/save");
        put("outside/victim", "victim");
        PosixHostFiles files(root_ + "game");
        files.resolve_beneath = beneath;
        const uint8_t bytes[] = {'n', 'e', 'w'};
        EXPECT_TRUE(files.leaves_folder({}, "dangling"));
        EXPECT_FALSE(files.open_write({}, "dangling", HostWriteMode::Append));
        EXPECT_FALSE(files.open_write({}, "dangling", HostWriteMode::CreateNew));
        EXPECT_EQ(files.replace_file({}, "dangling", bytes, false), EXDEV);
        EXPECT_FALSE(fs::exists(root_ + "outside/new.txt"));
        fs::create_symlink("made.txt", root_ + "game/dangling_in");
        EXPECT_FALSE(files.leaves_folder({}, "dangling_in"));
        EXPECT_TRUE(files.open_write({}, "dangling_in", HostWriteMode::Append));
        EXPECT_TRUE(fs::exists(root_ + "game/made.txt"));

        EXPECT_NE(files.replace_file({}, "game.sd", bytes, false), 0);
        EXPECT_EQ(contents("outside/victim"), "victim");

        const std::string data = root_ + "data/";
        EXPECT_TRUE(files.leaves_folder(data, "save\\x.sd"));
        EXPECT_EQ(files.make_folder(data, "save"), EXDEV);
        EXPECT_EQ(files.replace_file(data, "save\\x.sd", bytes, true), EXDEV);
        EXPECT_FALSE(files.open_read(data, "save\\victim"));
        EXPECT_FALSE(fs::exists(root_ + "outside/x.sd"));
    }
}

// A link inside the folder swapped between a folder inside and one outside, over and over, while
// names through it are written, made and removed: the check and the use of a name are one step,
// so nothing outside is ever written, made or removed.
TEST_F(PosixHostFilesTest, ALinkSwappedDuringTheCallsNeverLeadsOut) {
    put("outside/log.txt", "keep");
    fs::create_directories(root_ + "game/sub");
    fs::create_directory_symlink("sub", root_ + "game/sw");
    PosixHostFiles files(root_ + "game");
    files.flush_to_disk = false;
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string link = root_ + "game/sw", next = root_ + "game/sw.next";
        for (bool out = true; !stop; out = !out) {
            fs::remove(next);
            fs::create_directory_symlink(out ? "../outside" : "sub", next);
            fs::rename(next, link);
        }
    });
    const uint8_t bytes[] = {'x'};
    for (int k = 0; k < 3000; ++k) {
        if (std::unique_ptr<HostWriteFile> f = files.open_write({}, "sw\\log.txt", HostWriteMode::Append))
            f->write(bytes, 1);
        files.replace_file({}, "sw\\save.sd", bytes, false);
        files.make_folder({}, "sw\\made");
        files.remove_folder({}, "sw\\made");
        files.remove_file({}, "sw\\log.txt");
    }
    stop = true;
    swapper.join();
    std::vector<std::string> left;
    for (const fs::directory_entry& d : fs::directory_iterator(root_ + "outside")) left.push_back(d.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"log.txt"});
    EXPECT_EQ(contents("outside/log.txt"), "keep");
}

}  // namespace
}  // namespace host_files_posix_test
}  // namespace vantox
