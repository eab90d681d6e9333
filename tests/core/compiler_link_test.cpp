// Development mode: the engine starts the script compiler (the builder, or a compiler that
// misbehaves on purpose), takes the compiled project from shared memory and runs it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/compiler_link.h"
#include "app/entry.h"
#include "app/frame.h"
#include "base/compiler_link_format.h"
#include "core/texts.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/shared_memory_posix.h"
#include "script/data_files.h"
#include "script/variables.h"
#include "base/format.h"
#include "builder/compiler_side.h"
#include "support/test_game.h"

namespace vantox {
namespace compiler_link_test {
namespace {

using test::TestGame;
namespace fs = std::filesystem;

constexpr const char* kSource =
    "[project]\nwidth = 320\nheight = 240\ncaption = dev\n"
    "[error_texts]\n101000 = x\n"
    "[settings]\nvalue.4 = 1\n"
    "[scripts]\n"
    "var n int = 0\n"
    "script 0 main.txt\n"
    "label SYSTEM_START\n"
    "let 0 = n; 1 = 7\n"
    "loop 0 = -1; 1 -> END\n"
    "wait 0 = 1\n"
    "label END\n"
    "endloop\n";

// Blocks of this process still in /dev/shm.
std::vector<std::string> blocks_left() {
    std::vector<std::string> out;
    std::string tail = "." + std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/dev/shm")) {
        std::string n = entry.path().filename().string();
        if (n.rfind("VANTOLCompilerFileMapObject", 0) == 0 && n.size() > tail.size() &&
            n.compare(n.size() - tail.size(), tail.size(), tail) == 0)
            out.push_back(n);
    }
    return out;
}

// Shared memory of the system, with the sizes asked for; capacity_bytes, when set, stands for
// the room the system has.
struct RecordingMemory : SharedMemory {
    std::unique_ptr<SharedBlock> create(std::string_view name, size_t size) override {
        sizes.push_back(size);
        return real.create(name, size);
    }
    uint64_t capacity() override { return capacity_bytes ? capacity_bytes : real.capacity(); }
    PosixSharedMemory real;
    std::vector<size_t> sizes;
    uint64_t capacity_bytes = 0;
};

// A development folder: the source, and the compiler linked in as system/ZEVid/ZEVid (in other
// letter case, as a game maker may spell it). The engine runs in this process, its compiler as
// a real child with the real clock and shared memory.
class DevGame {
public:
    explicit DevGame(const char* compiler = VANTOX_VTBUILD, const char* source = kSource) {
        HeadlessPlatform& p = game.platform();
        p.platform.shared_memory = &memory;
        p.platform.clock = &clock;
        p.process.child_starter = start_posix_child;
        if (compiler) {
            fs::create_directories(game.folder() + "System/zevid");
            fs::create_symlink(compiler, game.folder() + "System/zevid/ZEVID");
        }
        write("game.vts", source);
    }
    void write(const std::string& name, const std::string& text) {
        game.write_host_file(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Starts the engine with its standard error (and the compiler's) kept.
    int start() {
        return keeping_error_output([this] { return game.start(); });
    }
    // The whole run of the process, to its exit status.
    int run() {
        return keeping_error_output([this] { return engine_main(game.engine(), {game.folder() + "vantox"}); });
    }
    template <typename Run>
    int keeping_error_output(Run run) {
        std::string path = game.folder() + "stderr.txt";
        int saved = ::dup(2);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
        auto t0 = std::chrono::steady_clock::now();
        int rc = run();
        elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        ::dup2(saved, 2);
        ::close(saved);
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        error_output = ss.str();
        return rc;
    }
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& b : game.dialogs().message_boxes) out.push_back(b.text);
        return out;
    }

    TestGame game;
    RecordingMemory memory;
    PosixClock clock;
    std::string error_output;
    long long elapsed_ms = 0;
};

TEST(CompilerLink, TheGameRunsFromItsSource) {
    DevGame dev;
    ASSERT_EQ(dev.start(), 0) << dev.error_output;
    Engine& e = dev.game.engine();
    std::vector<std::string> names;
    for (const CompilerFile& f : e.files.compiler_files) names.push_back(f.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "vtbin\\vtcfg.vbn"), names.end());
    // The player's settings are the player's: not handed over.
    EXPECT_EQ(std::find(names.begin(), names.end(), "vtcfg.dat"), names.end());
    EXPECT_FALSE(fs::exists(dev.game.folder() + "vtbin"));  // nothing compiled to disk
    EXPECT_EQ(dev.game.platform().process.current_directory, dev.game.folder());
    EXPECT_EQ(e.core.paths.host_current_folder, dev.game.folder());
    EXPECT_EQ(e.core.paths.working_folder, game_folder_path(dev.game.folder()));
    ASSERT_EQ(dev.game.platform().process.started.size(), 1u);
    EXPECT_EQ(dev.game.platform().process.started[0].args, std::vector<std::string>{"vt"});
    EXPECT_EQ(dev.memory.sizes.size(), 2u);
    EXPECT_TRUE(blocks_left().empty());
    EXPECT_EQ(run_frame_tick(e), 0);
    EXPECT_EQ(e.core.tick_counter, 1u);
    std::string scripts = kSource;
    scripts = scripts.substr(scripts.find("[scripts]\n") + 10);
    int32_t n = builder::compile_script_source(scripts).variable_numbers.at("n");
    EXPECT_EQ(get_int_element(e, n, 0), 7);
    EXPECT_EQ(e.windows.window_records[0]->title, "dev");
    EXPECT_TRUE(dev.game.report_codes().empty());
    // Reports name the file the lines are in, which the editor then opens.
    EXPECT_EQ(e.script.script_names, std::vector<std::string>{"game.vts"});
    shutdown_engine(e);
}

// The text of an engine message with its one argument filled in.
std::string message_of(const char* text, std::initializer_list<FormatArg> args = {}) {
    return format_text(text, args);
}

// A compile error is shown with the compiler's message (file, line and text), and the process
// fails.
TEST(CompilerLink, ACompileErrorIsShownAndTheProcessFails) {
    std::string source = kSource;
    source.replace(source.find("let 0 = n"), 3, "lett");  // line 13
    DevGame dev(VANTOX_VTBUILD, source.c_str());
    EXPECT_EQ(dev.run(), 1);
    EXPECT_NE(dev.error_output.find("game.vts: line 13"), std::string::npos) << dev.error_output;
    std::vector<std::string> boxes = dev.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(message_of(texts::kCompilerErrorText, {""}), 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("game.vts: line 13: "), std::string::npos) << boxes[0];
    EXPECT_TRUE(dev.game.dialogs().error_dialogs.empty());
    EXPECT_EQ(dev.game.engine().app.startup_steps.back(), "failed: script compiler");
    EXPECT_TRUE(dev.game.engine().files.compiler_files.empty());
    EXPECT_TRUE(blocks_left().empty());
}

// Every way the compiler can fail the engine says what happened at once, and the process fails.
TEST(CompilerLink, MisbehavingCompilers) {
    constexpr uint32_t kLimitMs = 1500, kGraceMs = 1000;
    constexpr uint64_t kRoom = 64u << 20;
    struct Case {
        const char* faults;
        std::string box;  // the engine's message
    };
    const Case cases[] = {
        {"exit\n", message_of(texts::kCompilerEndedText, {3})},                // ends before signalling
        {"signal\n", message_of(texts::kCompilerSignalText, {9})},             // killed before signalling
        {"result=0\n", texts::kCompilerFailedText},                            // a failed compile, no message
        {"count=9\n", texts::kCompilerDataBrokenText},                         // more files than the block holds
        {"size=20\n", texts::kCompilerDataBrokenText},                         // a block that cuts a record
        {"hang\n", message_of(texts::kCompilerTimeoutText, {2})},              // never signals
        {"hang-after\n", message_of(texts::kCompilerNoExitText, {1})},         // signals, never ends
        {"size=4294967295\n", message_of(texts::kCompilerBlockTooLargeText,    // more than the system has
                                         {int64_t(4294967295), int64_t(kRoom)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        DevGame dev(VANTOX_FAKE_COMPILER);
        dev.write("fault.txt", c.faults);
        // Short limits only for the compilers that hang: the others, compiling under a loaded
        // machine, get the whole default.
        if (std::string(c.faults) == "hang\n") dev.game.engine().app.compiler_time_limit_ms = kLimitMs;
        if (std::string(c.faults) == "hang-after\n") dev.game.engine().app.compiler_grace_ms = kGraceMs;
        dev.memory.capacity_bytes = kRoom;
        EXPECT_EQ(dev.run(), 1);
        EXPECT_EQ(dev.boxes(), std::vector<std::string>{c.box});
        EXPECT_EQ(dev.game.engine().app.startup_steps.back(), "failed: script compiler");
        EXPECT_TRUE(dev.game.engine().files.compiler_files.empty());
        // Nothing the size of the claim was made.
        for (size_t size : dev.memory.sizes) EXPECT_LE(size, kRoom);
        EXPECT_LT(dev.elapsed_ms, 10000);
        EXPECT_TRUE(blocks_left().empty());
    }
}

// The only script of a source is named by the source file; several keep their own names, which
// tell them apart in saved task states.
TEST(CompilerLink, AScriptIsNamedByItsSourceFileWhenItIsTheOnlyOne) {
    struct Case {
        const char* scripts;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"script 0 main.txt\nlabel SYSTEM_START\nwait 0 = 1\n", {"game.vts"}},
        {"script 0 main.txt\nlabel SYSTEM_START\nwait 0 = 1\nscript 1 sub.txt\nlabel SUB\nwait 0 = 1\n",
         {"main.txt", "sub.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts);
        TestGame game;
        std::string source = std::string("[error_texts]\n101000 = x\n[scripts]\n") + c.scripts;
        game.write_host_file("game.vts", std::vector<uint8_t>(source.begin(), source.end()));
        builder::BuildOutput out;
        std::string error;
        ASSERT_TRUE(builder::compile_project_folder(game.folder(), out, error)) << error;
        Engine& e = game.engine();
        const std::vector<uint8_t>& list = out.at("vtbin\\vtt_list.vbn");
        ASSERT_EQ(parse_script_list(e, std::string_view(reinterpret_cast<const char*>(list.data()), list.size())), 0);
        EXPECT_EQ(e.script.script_names, c.names);
    }
}

// Generated sounds and movies are made again only when their line changed or the file is no
// longer as it was made; the compiler is run alone here (it finds no engine, after writing them).
TEST(CompilerLink, GeneratedFilesAreKeptWhileTheirLinesStand) {
    const std::string kLine = "tune.wav = wav16 8000 1 20 440\n";
    struct Case {
        const char* what;
        std::function<void(DevGame&)> change;
        bool made_again;
    };
    const Case cases[] = {
        {"nothing changed", nullptr, false},
        {"the line changed", [](DevGame& d) { d.write("game.vts", std::string(kSource) + "[sounds]\ntune.wav = wav16 8000 1 20 880\n"); }, true},
        {"the file is gone", [](DevGame& d) { fs::remove(d.game.folder() + "tune.wav"); }, true},
        {"the file was cut", [](DevGame& d) { fs::resize_file(d.game.folder() + "tune.wav", 10); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DevGame dev;
        dev.write("game.vts", std::string(kSource) + "[sounds]\n" + kLine);
        const std::string compile = "cd '" + dev.game.folder() + "' && '" VANTOX_VTBUILD "' vt 2>/dev/null";
        ASSERT_NE(std::system(compile.c_str()), -1);
        const std::string wav = dev.game.folder() + "tune.wav";
        ASSERT_TRUE(fs::exists(wav));
        // A mark of the same size: a file made again loses it.
        uintmax_t size = fs::file_size(wav);
        std::ofstream(wav, std::ios::binary | std::ios::trunc) << std::string(size, 'm');
        if (c.change) c.change(dev);
        ASSERT_NE(std::system(compile.c_str()), -1);
        std::ifstream in(wav, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.rfind("RIFF", 0) == 0, c.made_again);
        EXPECT_EQ(bytes == std::string(size, 'm'), !c.made_again);
    }
}

// Count 0 and size 0 pass the link itself; the start then looks for the project in the folder.
TEST(CompilerLink, CountAndSizeZeroPassTheLink) {
    for (const char* faults : {"count=0\n", "size=0\n"}) {
        SCOPED_TRACE(faults);
        DevGame dev(VANTOX_FAKE_COMPILER);
        dev.write("fault.txt", faults);
        dev.start();
        const auto& steps = dev.game.engine().app.startup_steps;
        EXPECT_NE(std::find(steps.begin(), steps.end(), "script compiler"), steps.end());
        EXPECT_EQ(steps.back(), "failed: project settings");
        if (std::string(faults) == "size=0\n") {
            EXPECT_EQ(dev.memory.sizes.back(), 16u);
        }
    }
}

TEST(CompilerLink, NoCompilerShowsTheLicenceNotice) {
    DevGame dev(nullptr);
    EXPECT_NE(dev.start(), 0);
    EXPECT_EQ(dev.game.report_codes(), std::vector<int32_t>{100000});
    EXPECT_EQ(dev.game.engine().core.errors.error_dialog_title, "License Information");
    EXPECT_TRUE(dev.game.platform().process.started.empty());
}

TEST(CompilerLink, BlocksOrAStartThatFailAreReported) {
    {
        DevGame dev;
        dev.game.platform().platform.shared_memory = &dev.game.platform().shared_memory;
        dev.game.platform().shared_memory.fail_create = true;
        EXPECT_NE(dev.start(), 0);
        EXPECT_EQ(dev.boxes(), std::vector<std::string>{texts::kCompilerLinkText});
        EXPECT_TRUE(dev.game.platform().process.started.empty());
    }
    {
        DevGame dev;
        dev.game.platform().platform.shared_memory = &dev.game.platform().shared_memory;
        dev.game.platform().process.child_starter = nullptr;
        EXPECT_NE(dev.start(), 0);
        EXPECT_EQ(dev.boxes(), std::vector<std::string>{texts::kCompilerStartText});
        EXPECT_TRUE(dev.game.platform().shared_memory.live->empty());  // released before the box
    }
}

// A block left by a killed run, under this process's id or a dead one's, does not stop a start,
// and the dead one's is cleared away.
TEST(CompilerLink, StaleBlocksDoNotBreakTheNextStart) {
    std::string own = posix_block_name(link::kFirstBlockName, ::getpid());
    std::string dead = posix_block_name(link::kFirstBlockName, 4194000);
    for (const std::string& name : {own, dead}) {
        int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 512), 0);
        ::close(fd);
    }
    DevGame dev;
    EXPECT_EQ(dev.start(), 0) << dev.error_output;
    EXPECT_TRUE(blocks_left().empty());
    EXPECT_NE(::shm_unlink(dead.c_str()), 0);  // already gone
    shutdown_engine(dev.game.engine());
}

std::vector<uint8_t> record(std::string_view name, std::string_view data, int name_length = -1) {
    std::vector<uint8_t> out;
    uint32_t n = name_length < 0 ? uint32_t(name.size() + 1) : uint32_t(name_length);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(data.size() >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(CompilerLink, TheSecondBlockIsCheckedAgainstItsSize) {
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    std::vector<uint8_t> two = join({record("vtbin\\a.vbn", "abc"), record("b", "")});
    std::vector<uint8_t> padded = two;
    padded.resize(two.size() + 7);
    std::vector<uint8_t> embedded_nul = record(std::string_view("a\0b", 3), "x");
    std::vector<uint8_t> cut = two;
    cut.resize(cut.size() - 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        uint32_t count;
        bool ok;
        size_t files;
    } cases[] = {
        {"two files", two, 2, true, 2},
        {"padding after the last", padded, 2, true, 2},
        {"none", two, 0, true, 0},
        {"one more than there is", two, 3, false, 0},
        {"a record cut short", cut, 2, false, 0},
        {"a name longer than the block", record("a", "x", 4000), 1, false, 0},
        {"a name without its terminator", record("ab", "x", 2), 1, false, 0},
        {"an empty name", record("", "x"), 1, false, 0},
        {"a NUL inside the name", embedded_nul, 1, false, 0},
        {"a size past the end", join({record("a", "xyz")}), 1, true, 1},
    };
    cases[9].block.back() = 0;
    cases[9].block[cases[9].block.size() - 7] = 200;  // size 200 with 3 bytes left
    cases[9].ok = false;
    cases[9].files = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CompilerFile> files;
        EXPECT_EQ(read_compiler_files(c.block, c.count, files), c.ok);
        if (c.ok) {
            EXPECT_EQ(files.size(), c.files);
        }
    }
    std::vector<CompilerFile> files;
    ASSERT_TRUE(read_compiler_files(two, 2, files));
    EXPECT_EQ(files[0].name, "vtbin\\a.vbn");
    EXPECT_EQ(files[0].data, (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_TRUE(files[1].data.empty());

    std::vector<uint8_t> first(link::kFirstBlockSize, 'x');
    std::string folder;
    EXPECT_FALSE(read_working_folder(first, folder));  // no terminator within the block
    first[link::kFolderText] = 0;
    EXPECT_FALSE(read_working_folder(first, folder));  // empty
    std::memcpy(&first[link::kFolderText], "/g\0", 3);
    EXPECT_TRUE(read_working_folder(first, folder));
    EXPECT_EQ(folder, "/g");
}

}  // namespace
}  // namespace compiler_link_test
}  // namespace vantox
