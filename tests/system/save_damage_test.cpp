// Save files that are damaged, writes that fail and saves that are killed half way: each is
// reported, and neither the game's state nor the file on disk is left half changed.
// ctest label: threads
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <random>
#include <thread>

#include "base/byte_reader.h"
#include "builder/save_writer.h"
#include "core/errors.h"
#include "platform/headless/host_files_faults.h"
#include "platform/host_files.h"
#include "platform/posix/host_files_posix.h"
#include "save_game.h"
#include "system/save_format.h"
#include "system/save_commands.h"
#include "system/save_writer.h"

namespace vantox::test {
namespace save_damage_test {
namespace {

// Slot 1 one int, 2 a whole int[2], 3 one text, 4 a 2 x 1 image.
std::vector<builder::SaveRecordSource> base_records() {
    return {
        {1, 0, builder::int_blob({}, {77})},
        {2, 0, builder::int_blob({2}, {5, 6})},
        {3, 0, builder::text_blob({}, {"abc"})},
        {4, 1, builder::image_blob(2, 1, {0xFF0000FF, 0x8000FF00})},
    };
}

const char* kLoadGame = R"(
var one int = -1
var arr int 2
var t text = "keep"
var slot int = 1
script 0 main.txt
label SYSTEM_START
if 0 = slot == 1; 1 @ 0; 2 -> S2
load 0 = "d"; 1 = 1; 2 = one
label S2
endif
if 0 = slot == 2; 1 @ 0; 2 -> S3
load 0 = "d"; 1 = 2; 2 = arr[]
label S3
endif
if 0 = slot == 3; 1 @ 0; 2 -> S4
load 0 = "d"; 1 = 3; 2 = t
label S4
endif
if 0 = slot == 4; 1 @ 0; 2 -> S5
load 0 = "d"; 1 = 4; 3 = "pic"
label S5
endif
yield
)";

// Loads one slot of the given file bytes into a fresh game. Returns whether the slot loaded
// (its values arrived, nothing reported) or was refused (a report or a message box, and
// nothing changed); anything else fails the test.
enum class Outcome { Loaded, Refused };
Outcome load_slot(const std::vector<uint8_t>& file, int slot) {
    SaveGame g(kLoadGame);
    g.start();
    ObjectNode* pic = g.layer("W0/pic", 1, 1, {0x11223344});
    store_int_element(g.e(), g.var("slot"), 0, slot);
    g.write("d.sd", file);
    g.run();
    bool reported = !g.reports().empty() || !g.dialogs().message_boxes.empty();
    bool unchanged = g.game.int_var("one") == -1 && g.game.int_var("arr", 0) == 0 && g.game.int_var("arr", 1) == 0 &&
                     g.game.text_var("t") == "keep" && g.find("W0/pic") == pic &&
                     *reinterpret_cast<uint32_t*>(layer_body(pic)->pixels) == 0x11223344u;
    if (reported) {
        EXPECT_TRUE(unchanged) << "refused, but the state changed";
        return Outcome::Refused;
    }
    bool loaded = false;
    switch (slot) {
        case 1: loaded = g.game.int_var("one") == 77; break;
        case 2: loaded = g.game.int_var("arr", 0) == 5 && g.game.int_var("arr", 1) == 6; break;
        case 3: loaded = g.game.text_var("t") == "abc"; break;
        case 4: {
            LayerState* b = layer_body(g.find("W0/pic"));
            loaded = b && b->width == 2 && b->height == 1 && reinterpret_cast<uint32_t*>(b->pixels)[1] == 0x8000FF00u;
        }
    }
    EXPECT_TRUE(loaded) << "neither loaded nor reported";
    return Outcome::Loaded;
}

std::vector<uint8_t> with_u32(std::vector<uint8_t> b, size_t pos, uint32_t v) {
    put_u32(b.data() + pos, v);
    return b;
}

TEST(SaveDamage, ACutFileLoadsOnlyTheRecordsBeforeTheCut) {
    std::vector<uint8_t> file = builder::write_save_file(base_records());
    // Every record boundary and header end, and a cut inside each part of a record.
    std::vector<size_t> cuts = {0, 3, 4, 7, 8, 15, 16, 100, 4111, 4112};
    std::vector<size_t> ends(5, 0);
    for (uint32_t slot = 1; slot <= 4; ++slot) {
        size_t at = table_entry(file, slot);
        size_t end = at + 16 + u32_at(file, at + 8);
        ends[slot] = end;
        for (size_t d : {size_t(4), size_t(8), size_t(12), size_t(15), size_t(16), size_t(17)}) cuts.push_back(at + d);
        cuts.push_back(end - 1);
        cuts.push_back(end);
    }
    for (size_t cut : cuts) {
        std::vector<uint8_t> cut_file(file.begin(), file.begin() + ptrdiff_t(std::min(cut, file.size())));
        for (int slot = 1; slot <= 4; ++slot) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", slot " + std::to_string(slot));
            Outcome want = cut >= ends[size_t(slot)] ? Outcome::Loaded : Outcome::Refused;
            EXPECT_EQ(load_slot(cut_file, slot), want);
        }
    }
}

TEST(SaveDamage, DamagedHeadersRecordsAndStreamsAreRefused) {
    const std::vector<uint8_t> file = builder::write_save_file(base_records());
    auto record = [&](int slot) { return size_t(table_entry(file, uint32_t(slot))); };
    auto raw = [](uint32_t slot, uint8_t kind, std::vector<uint8_t> blob) {
        return builder::write_save_file({{slot, kind, std::move(blob)}});
    };
    std::vector<uint8_t> image = builder::image_blob(2, 1, {1, 2});
    std::vector<uint8_t> flipped = file;
    flipped[record(3) + 16 + 4] ^= 0x55;  // inside the deflate data
    std::vector<uint8_t> checksum = file;
    checksum[record(1) + 16 + u32_at(file, record(1) + 8) - 1] ^= 1;  // the stream's Adler-32
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int slot;
        int32_t report;  // 0: a message box instead
    };
    const Case cases[] = {
        {"wrong magic", with_u32(file, 0, 0x44535457), 1, 108030},
        {"wrong version", with_u32(file, 4, 191), 1, 108040},
        {"table entry past the end", with_u32(file, 16, uint32_t(file.size())), 1, 0},
        {"table entry far past the end", with_u32(file, 16, 0xFFFFFFF0u), 1, 0},
        {"compressed size past the end", with_u32(file, record(1) + 8, 0xFFFFFFFFu), 1, 0},
        {"blob size larger than the stream gives", with_u32(file, record(1) + 12, 4000000), 1, 0},
        {"blob size smaller than the stream gives", with_u32(file, record(2) + 12, 8), 2, 0},
        {"corrupt deflate data", flipped, 3, 0},
        {"corrupt stream checksum", checksum, 1, 0},
        {"stored type outside 1..3", raw(1, 0, {7, 0, 0, 0, 0, 0, 0, 0}), 1, 900000},
        {"nine dimensions", raw(2, 0, {1, 0, 0, 0, 9, 0, 0, 0}), 2, 900000},
        {"dimensions past the blob", raw(2, 0, {1, 0, 0, 0, 1, 0, 0, 0}), 2, 900000},
        {"data size past the blob", raw(1, 0, {1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), 1, 900000},
        {"text length past the data", raw(3, 0, {3, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 200, 0, 0, 0, 'a', 'b', 'c', 'd'}), 3,
         900000},
        {"data over 40,000,000 bytes", raw(1, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x5A, 0x62, 0x02}), 1, 108070},
        {"stored layer size not 1520", raw(4, 1, [&] { auto b = image; put_u32(b.data(), 1519); return b; }()), 4, 108110},
        {"pixel bytes not width x height x 4", raw(4, 1, [&] { auto b = image; put_u32(b.data() + 4, 4); return b; }()), 4,
         900000},
        {"pixels past the blob", raw(4, 1, [&] { auto b = image; b.resize(b.size() - 1); return b; }()), 4, 900000},
        {"width 0", raw(4, 1, [&] { auto b = image; put_u32(b.data() + 8 + 104, 0); return b; }()), 4, 900000},
        {"width x height overflowing", raw(4, 1, [&] { auto b = image; put_u32(b.data() + 8 + 104, 0x40000001); return b; }()), 4,
         900000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveGame g(kLoadGame);
        g.start();
        ObjectNode* pic = g.layer("W0/pic", 1, 1, {0x11223344});
        store_int_element(g.e(), g.var("slot"), 0, c.slot);
        g.write("d.sd", c.bytes);
        g.run();
        if (c.report) {
            EXPECT_EQ(g.reports(), std::vector<int32_t>{c.report});
        } else {
            EXPECT_EQ(g.reports(), std::vector<int32_t>{});
            ASSERT_EQ(g.dialogs().message_boxes.size(), 1u);
            EXPECT_EQ(g.dialogs().message_boxes[0].text, "Load Error.");
        }
        EXPECT_EQ(g.game.int_var("one"), -1);
        EXPECT_EQ(g.game.int_var("arr", 0), 0);
        EXPECT_EQ(g.game.text_var("t"), "keep");
        EXPECT_EQ(g.find("W0/pic"), pic);
    }
}

// What a rewrite of a damaged file does: refuses, keeps the file and the staged slots.
TEST(SaveDamage, AWriteIntoADamagedFileIsRefusedAndKeepsEverything) {
    std::vector<uint8_t> file = builder::write_save_file(base_records());
    size_t second = table_entry(file, 2);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"record running past the end", with_u32(file, second + 8, 0x7FFFFFFF)},
        {"record naming slot 0", with_u32(file, second, 0)},
        {"record naming slot 1025", with_u32(file, second, 1025)},
        {"table cut short", std::vector<uint8_t>(file.begin(), file.begin() + 2000)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        SaveGame g("var v int = 3\nscript 0 main.txt\nlabel SYSTEM_START\nsave 0 = \"d\"; 1 = 1; 2 = v\nyield\n");
        g.start();
        g.write("d.sd", bytes);
        g.run();
        EXPECT_EQ(g.reports(), std::vector<int32_t>{108030});
        EXPECT_EQ(g.read("d.sd"), bytes);
        EXPECT_FALSE(g.e().system.save.staged[0].empty());
    }
}

const char* kWriteGame = R"(
var v int = 1
script 0 main.txt
label SYSTEM_START
save 1 = 1; 2 = v
save 0 = "w"
yield
let 0 = v; 1 = 2
save 1 = 2; 2 = v
save 0 = "w"
yield
save 0 = "w"
yield
load 0 = "w"; 1 = 2; 2 = v
yield
)";

TEST(SaveWriteErrors, AFailedWriteIsReportedAndKeepsTheOldFileAndTheStaging) {
    struct Case {
        const char* what;
        int error;
    };
    const Case cases[] = {{"disk full", ENOSPC}, {"no permission", EACCES}, {"folder gone", ENOENT}, {"read-only", EROFS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveGame g(kWriteGame);
        g.start();
        FaultyHostFiles faulty(*g.e().platform.files);
        g.e().platform.files = &faulty;
        ASSERT_EQ(g.run(), 1);
        std::vector<uint8_t> old = g.read("w.sd");
        faulty.replace_error = c.error;
        g.run();
        EXPECT_EQ(g.reports(), std::vector<int32_t>{102140});
        EXPECT_EQ(g.e().system.save.last_errno_text, "errno " + std::to_string(c.error));
        EXPECT_EQ(g.read("w.sd"), old);
        EXPECT_FALSE(g.e().system.save.staged[1].empty());
        // Once the disk is back, a write without a slot stores what stayed staged.
        faulty.replace_error = 0;
        g.e().core.errors.reports.clear();
        g.e().core.closing_flag = 0;
        ASSERT_EQ(g.run(2), 2);  // the yield after the failed command, then the write
        EXPECT_EQ(g.reports(), std::vector<int32_t>{});
        EXPECT_TRUE(g.e().system.save.staged[1].empty());
        store_int_element(g.e(), g.var("v"), 0, 0);
        ASSERT_EQ(g.run(), 1);
        EXPECT_EQ(g.game.int_var("v"), 2);
    }
}

// The old file cannot be read back while it is updated: at its head, on the walk over its
// records, or while its kept records are copied into the new file. Each is reported as a write
// error; the file and the staging stay.
TEST(SaveWriteErrors, AnOldFileThatCannotBeReadIsReportedAndKept) {
    const std::vector<uint8_t> file = builder::write_save_file(base_records());
    for (int reads : {0, 1, 2}) {
        SCOPED_TRACE(reads);
        SaveGame g("var v int = 3\nscript 0 main.txt\nlabel SYSTEM_START\nsave 0 = \"d\"; 1 = 2; 2 = v\nyield\n");
        g.start();
        g.write("d.sd", file);
        FaultyHostFiles faulty(*g.e().platform.files);
        g.e().platform.files = &faulty;
        faulty.reads_before_error = reads;
        g.run();
        EXPECT_EQ(g.reports(), std::vector<int32_t>{102140});
        EXPECT_EQ(g.e().system.save.last_errno_text, "errno 5");
        EXPECT_EQ(g.read("d.sd"), file);
        EXPECT_FALSE(g.exists("d.sd.tmp"));
        EXPECT_FALSE(g.e().system.save.staged[1].empty());
    }
}

TEST(SaveWriteErrors, ANewFileWhoseFolderCannotBeMadeIsReported) {
    SaveGame g(kWriteGame);
    g.start();
    FaultyHostFiles faulty(*g.e().platform.files);
    g.e().platform.files = &faulty;
    faulty.make_folder_error = EACCES;
    g.run();
    EXPECT_EQ(g.reports(), std::vector<int32_t>{102140});
    EXPECT_EQ(g.e().system.save.last_errno_text, "errno 2");
    EXPECT_FALSE(g.exists("w.sd"));
    EXPECT_FALSE(g.e().system.save.staged[0].empty());
}

// The real file system: a failure at each step of the replacement leaves the old file whole
// and no temporary file behind.
TEST(SaveWriteErrors, EachStepOfTheReplacementFailsCleanly) {
    using Step = PosixHostFiles::ReplaceStep;
    const std::pair<Step, uint64_t> cases[] = {
        {Step::Create, 0}, {Step::Write, 0}, {Step::Write, 4096}, {Step::Flush, 0}, {Step::Rename, 0}};
    for (auto [step, at] : cases) {
        SCOPED_TRACE(int(step));
        SaveGame g(kWriteGame);
        g.start();
        auto& posix = dynamic_cast<PosixHostFiles&>(*g.e().platform.files);
        posix.write_chunk = 4096;
        ASSERT_EQ(g.run(), 1);
        std::vector<uint8_t> old = g.read("w.sd");
        posix.replace_observer = [step, at](Step s, uint64_t done) { return s == step && done >= at ? EIO : 0; };
        g.run();
        EXPECT_EQ(g.reports(), std::vector<int32_t>{102140});
        EXPECT_EQ(g.read("w.sd"), old);
        EXPECT_FALSE(g.exists("w.sd.tmp"));
    }
}

// A save of about 300 KB into a file holding three slots (a rewrite), killed with SIGKILL at
// every step of the write in a child process.
class SaveCrash : public ::testing::Test {
protected:
    void SetUp() override {
        game_ = std::make_unique<SaveGame>(R"(
var v int = 1
script 0 main.txt
label SYSTEM_START
save 1 = 1; 2 = v
save 1 = 2; 3 = "small"
save 1 = 3; 2 = v
save 0 = "crash"
yield
let 0 = v; 1 = 2
save 1 = 2; 3 = "big"
save 1 = 5; 2 = v
save 0 = "crash"
yield
)");
        game_->start();
        std::mt19937 random(7);
        std::vector<uint32_t> noise(256 * 288);
        for (uint32_t& p : noise) p = random();
        game_->layer("W0/big", 256, 288, noise);
        game_->layer("W0/small", 2, 2, {1, 2, 3, 4});
        ASSERT_EQ(game_->run(), 1);
        old_ = game_->read("crash.sd");
        posix().write_chunk = 1408;  // a little over 200 writes
    }
    PosixHostFiles& posix() { return dynamic_cast<PosixHostFiles&>(*game_->e().platform.files); }

    // Runs the second save in a child; the child kills itself at step `kill_at` (counted from 0
    // over every observed step) or runs to the end when there are fewer.
    int run_child(int kill_at) {
        pid_t pid = ::fork();
        if (pid == 0) {
            int step = 0;
            posix().replace_observer = [&](PosixHostFiles::ReplaceStep, uint64_t) {
                if (step++ == kill_at) ::kill(::getpid(), SIGKILL);
                return 0;
            };
            game_->run();
            ::_exit(game_->reports().empty() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    void restore_old() { game_->write("crash.sd", old_); }

    std::unique_ptr<SaveGame> game_;
    std::vector<uint8_t> old_;
};

TEST_F(SaveCrash, AKilledSaveLeavesTheOldFileOrTheNewOneWholeAndLoadable) {
    int status = run_child(-1);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<uint8_t> fresh = game_->read("crash.sd");
    ASSERT_NE(fresh, old_);
    ASSERT_GT(fresh.size(), 256u * 288 * 4);
    size_t steps = 1 + (fresh.size() + 1407) / 1408 + 3;  // create, writes, flush, rename, folder flush
    ASSERT_GE(steps, 200u);
    int olds = 0, news = 0;
    for (size_t k = 0; k < steps; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        restore_old();
        status = run_child(int(k));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        std::vector<uint8_t> now = game_->read("crash.sd");
        ASSERT_TRUE(now == old_ || now == fresh);
        (now == old_ ? olds : news)++;
        MemoryHostFile file(now);
        for (uint32_t slot : {1u, 2u, 3u}) {
            SaveSlotRecord record;
            EXPECT_EQ(read_save_slot(file, slot, record), SaveRead::Ok) << slot;
        }
    }
    // Killed before the rename: the old file; after it: the new one.
    EXPECT_EQ(news, 1);
    EXPECT_EQ(olds, int(steps) - 1);
}

TEST_F(SaveCrash, AFullDiskIsReportedAndTheOldFileSurvives) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        game_->run();
        bool ok = game_->reports() == std::vector<int32_t>{102140} &&
                  game_->e().system.save.last_errno_text == "errno 27" && !game_->e().system.save.staged[1].empty();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(game_->read("crash.sd"), old_);
    EXPECT_FALSE(game_->exists("crash.sd.tmp"));
}

const char* kOneSave = R"(
var v int = 7
var after int
script 0 main.txt
label SYSTEM_START
save 1 = 1; 2 = v
save 0 = "slow"
store 0 = after; 1 = 1
yield
label IDLE
yield
goto 0 = "IDLE"
)";

// A game (by default one that saves once and then idles) whose flushes are held until the test
// lets the disk go on; the first `failing` of them then fail with `failure`.
class SlowDisk {
public:
    explicit SlowDisk(int failure = 0, const char* source = kOneSave, int failing = INT_MAX) : g(source) {
        g.start();
        g.e().system.save.write_wait_ms = 0;
        auto& posix = dynamic_cast<PosixHostFiles&>(*g.e().platform.files);
        posix.replace_observer = [this, failure, failing](PosixHostFiles::ReplaceStep step, uint64_t) {
            if (step == PosixHostFiles::ReplaceStep::Create) ++creates;
            if (step != PosixHostFiles::ReplaceStep::Flush) return 0;
            released.wait();
            return flushes++ < failing ? failure : 0;
        };
    }
    // A test that stops half-way lets the disk go on, or the engine's end would wait for ever.
    ~SlowDisk() { release(); }
    void release() {
        if (!released_once_.exchange(true)) release_.set_value();
    }
    // Lets the disk go on and waits until the write on its way has ended on the writer thread;
    // the command that started it has not seen that yet.
    void release_and_settle() {
        release();
        ASSERT_TRUE(g.e().system.save_writer.wait(60000));
    }
    // Runs passes, each once the write on its way (if any) has ended.
    void run_settled(int passes) {
        for (int k = 0; k < passes; ++k) {
            ASSERT_TRUE(g.e().system.save_writer.wait(60000));
            ASSERT_EQ(g.run(), 1);
        }
    }
    // A report ends the run; the test looks on past it.
    void forget_reports() {
        g.e().core.errors.reports.clear();
        g.e().core.closing_flag = 0;
    }

    std::atomic<int> creates{0};
    std::atomic<int> flushes{0};

private:
    std::atomic<bool> released_once_{false};
    std::promise<void> release_;
    std::shared_future<void> released = release_.get_future().share();

public:
    // Last, so that it ends (waiting for its write) while the disk's latch still exists.
    SaveGame g;
};

// The int a save file holds in slot (-1 when it cannot be read).
int64_t saved_int(SaveGame& g, const std::string& name, uint32_t slot) {
    std::vector<uint8_t> file = g.read(name);
    MemoryHostFile f(file);
    SaveSlotRecord record;
    if (read_save_slot(f, slot, record) != SaveRead::Ok) return -1;
    VariableBlob b = parse_variable_blob(record.blob);
    return b.type == 1 && b.data.size() == 8 ? ByteReader(b.data).i64() : -1;
}

// The line a report names for the statement in a test game's source (the harness's probe
// commands come first).
int32_t line_of(std::string_view source, std::string_view statement) {
    size_t at = source.find(statement);
    EXPECT_NE(at, std::string_view::npos) << statement;
    return int32_t(std::count(source.begin(), source.begin() + std::ptrdiff_t(at), '\n')) + 1 + 5;
}

// A write whose flush takes long does not hold the frames: the save command waits its short
// while, then its task comes back to it each pass (the next instruction not yet run, the old
// file still in place) until the write has ended; then the task goes on in that pass, with the
// command's result as it would have been: the file written, or the failure reported and the
// staged record kept.
TEST(SaveWriteThread, TheFramesGoOnWhileTheDiskFlushes) {
    for (int failure : {0, EIO}) {
        SCOPED_TRACE(failure);
        SlowDisk disk(failure);
        SaveGame& g = disk.g;
        for (int frame = 1; frame <= 3; ++frame) {
            SCOPED_TRACE(frame);
            ASSERT_EQ(g.run(), 1);
            EXPECT_EQ(g.game.int_var("after"), 0);
            EXPECT_FALSE(g.exists("slow.sd"));
            EXPECT_TRUE(g.e().system.save_writer.pending());
        }
        disk.release();
        ASSERT_TRUE(g.e().system.save_writer.wait(60000));
        ASSERT_EQ(g.run(), 1);
        EXPECT_FALSE(g.e().system.save_writer.pending());
        EXPECT_EQ(disk.creates, 1);  // one write, not one a pass
        if (failure == 0) {
            EXPECT_EQ(g.game.int_var("after"), 1);
            EXPECT_TRUE(g.reports().empty());
            std::vector<uint8_t> file = g.read("slow.sd");
            MemoryHostFile f(file);
            SaveSlotRecord record;
            EXPECT_EQ(read_save_slot(f, 1, record), SaveRead::Ok);
            EXPECT_TRUE(g.e().system.save.staged[0].empty());
        } else {
            EXPECT_EQ(g.reports(), std::vector<int32_t>{102140});
            EXPECT_FALSE(g.exists("slow.sd"));
            EXPECT_FALSE(g.exists("slow.sd.tmp"));
            EXPECT_FALSE(g.e().system.save.staged[0].empty());
        }
    }
}

// A write on its way is ended by whatever reads save files next (a load, another save) and by
// the engine's end: nothing reads the old file after the save, and nothing is lost. The command
// that started it takes its result when its task comes back.
TEST(SaveWriteThread, ReadersAndTheEndWaitForTheWrite) {
    for (bool engine_ends : {false, true}) {
        SCOPED_TRACE(engine_ends);
        SlowDisk disk;
        SaveGame& g = disk.g;
        ASSERT_EQ(g.run(), 1);
        ASSERT_TRUE(g.e().system.save_writer.pending());
        // The disk goes on a while after the reader began to wait.
        std::thread later([&disk] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            disk.release();
        });
        if (engine_ends) {
            g.game.reset_engine();
            later.join();
            EXPECT_TRUE(g.exists("slow.sd"));
            continue;
        }
        EXPECT_EQ(finish_pending_save(g.e()), 0);
        later.join();
        EXPECT_TRUE(g.exists("slow.sd"));
        EXPECT_EQ(g.game.int_var("after"), 0);
        ASSERT_EQ(g.run(), 1);
        EXPECT_EQ(g.game.int_var("after"), 1);
        EXPECT_TRUE(g.reports().empty());
    }
}

// A task whose save command waits for its write is started again at that save's label, or ended
// and another task started there, and reaches the same save before the old write's result was
// taken: the save is the new one's, with its own data, and the old one's result goes to no one
// (a failure of it is reported once, by the save that finishes it).
TEST(SaveWriteThread, ATaskStartedAnewAtItsSaveMakesItsOwnSave) {
    const char* game = R"(
var v int = 1
var cmd int
var after int
script 0 main.txt
label SYSTEM_START
task 0 = "saver"; 34 = "SAVE"
label IDLE
if 0 = cmd == 1; 1 @ 0; 2 -> RESTARTED
task 0 = "saver"; 34 = "SAVE"
label RESTARTED
endif
if 0 = cmd == 2; 1 @ 0; 2 -> REPLACED
taskend 0 = "saver"
task 0 = "again"; 34 = "SAVE"
label REPLACED
endif
store 0 = cmd; 1 = 0
yield
goto 0 = "IDLE"
label SAVE
save 0 = "slow"; 1 = 1; 2 = v
store 0 = after; 1 = after + 1
label PARK
yield
goto 0 = "PARK"
)";
    struct Case {
        const char* what;
        int cmd;            // 1 started again at its label, 2 ended and another task started there
        bool old_write_fails;
    };
    const Case cases[] = {
        {"started again", 1, false}, {"started again, old write failed", 1, true},
        {"ended, another started", 2, false}, {"ended, another started, old write failed", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlowDisk disk(EIO, game, c.old_write_fails ? 1 : 0);
        SaveGame& g = disk.g;
        ASSERT_EQ(g.run(2), 2);
        ASSERT_TRUE(g.e().system.save_writer.pending());
        ASSERT_EQ(g.game.int_var("after"), 0);
        store_int_element(g.e(), g.var("v"), 0, 2);
        store_int_element(g.e(), g.var("cmd"), 0, c.cmd);
        disk.release_and_settle();
        ASSERT_EQ(g.run(), 1);
        if (c.old_write_fails) {
            EXPECT_EQ(g.reports(), std::vector<int32_t>{102140});
            disk.forget_reports();
        }
        disk.run_settled(2);
        EXPECT_TRUE(g.reports().empty());
        EXPECT_EQ(saved_int(g, "slow.sd", 1), 2);
        EXPECT_EQ(disk.creates, 2);
        EXPECT_EQ(g.game.int_var("after"), 1);
        EXPECT_TRUE(g.e().system.save.staged[0].empty());
        EXPECT_TRUE(g.e().system.save.ended_writes.empty());
    }
}

// A write fails while its task waits; before that task comes back, another saves twice in a
// row. The failure is the failed save's to report (at its own line), the other's saves go on,
// and every save's data is in the file: the failed one's record stayed staged and went with the
// next write.
TEST(SaveWriteThread, AFailedWriteIsReportedByItsOwnSaveAndTheNextSavesGoOn) {
    const std::string game = R"(
var v int = 1
var w int = 10
var go int
var done int
script 0 main.txt
label SYSTEM_START
task 0 = "first"; 34 = "FIRST"
label GATE
yield
if 0 = go == 0; 1 @ 0; 2 -> OPEN
goto 0 = "GATE"
label OPEN
endif
save 0 = "slow"; 1 = 2; 2 = w
store 0 = w; 1 = 20
save 0 = "slow"; 1 = 2; 2 = w
store 0 = done; 1 = done + 10
label IDLE
yield
goto 0 = "IDLE"
label FIRST
save 0 = "slow"; 1 = 1; 2 = v
store 0 = done; 1 = done + 1
label PARK
yield
goto 0 = "PARK"
)";
    SlowDisk disk(EIO, game.c_str(), 1);
    SaveGame& g = disk.g;
    ASSERT_EQ(g.run(2), 2);
    ASSERT_TRUE(g.e().system.save_writer.pending());
    disk.release_and_settle();
    store_int_element(g.e(), g.var("go"), 0, 1);
    // The system task runs first in each pass: its save ends the failed write, then "first"
    // comes back to its own save and reports.
    ASSERT_EQ(g.run(), 1);
    EXPECT_EQ(g.reports(), std::vector<int32_t>{102140});
    EXPECT_EQ(g.e().core.errors.error_line, line_of(game, "save 0 = \"slow\"; 1 = 1"));
    disk.forget_reports();
    disk.run_settled(3);
    EXPECT_TRUE(g.reports().empty());
    EXPECT_EQ(g.game.int_var("done"), 11);
    EXPECT_EQ(saved_int(g, "slow.sd", 1), 1);
    EXPECT_EQ(saved_int(g, "slow.sd", 2), 20);
    EXPECT_TRUE(g.e().system.save.ended_writes.empty());
    for (const SaveBuffer& b : g.e().system.save.staged) EXPECT_TRUE(b.empty());
}

// A task whose write fails is ended before it comes back to its save: the next save, load or
// discard ends the write and reports the failure, at the failed save's own file and line, not at
// its own.
TEST(SaveWriteThread, AFailureNoTaskComesBackForIsReportedAtItsOwnSave) {
    // The command that ends the write, in the task that ended the saver.
    for (const char* next : {"save 0 = \"other\"; 1 = 2; 2 = v", "load 0 = \"slow\"; 1 = 1; 2 = v", "savedel"}) {
        SCOPED_TRACE(next);
        const std::string game = std::string(R"(
var v int = 1
var go int
script 0 main.txt
label SYSTEM_START
task 0 = "saver"; 34 = "SAVE"
label IDLE
yield
if 0 = go == 0; 1 @ 0; 2 -> GO
goto 0 = "IDLE"
label GO
endif
taskend 0 = "saver"
)") + next + R"(
label PARK
yield
goto 0 = "PARK"
label SAVE
save 0 = "slow"; 1 = 1; 2 = v
goto 0 = "PARK"
)";
        SlowDisk disk(EIO, game.c_str(), 1);
        SaveGame& g = disk.g;
        ASSERT_EQ(g.run(2), 2);
        ASSERT_TRUE(g.e().system.save_writer.pending());
        disk.release_and_settle();
        store_int_element(g.e(), g.var("go"), 0, 1);
        ASSERT_EQ(g.run(), 1);
        const auto& reports = g.e().core.errors.reports;
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports[0].code, 102140);
        const std::string header = script_error_header("main.txt", line_of(game, "save 0 = \"slow\""));
        EXPECT_EQ(reports[0].text.substr(0, header.size()), header);
    }
}

}  // namespace
}  // namespace save_damage_test
}  // namespace vantox::test
