/*
 * Extends the headless game setup with a script harness and window helpers. A TestGame owns a
 * temporary folder, a HeadlessPlatform, file access over the folder and an Engine; reset_engine()
 * rebuilds the last two, and every helper that writes into the folder calls forget_listings()
 * afterwards. The script-source constructor compiles the source with the probe commands in front
 * and queues their handlers; start_script() writes the files, sets up the command table, starts
 * the script machine and applies the bindings last. run_game() and log_of() wrap running a game
 * and reading the log array its script filled.
 */
#include "support/test_game.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "builder/game_source.h"
#include "app/command_table.h"
#include "app/entry.h"
#include "app/hooks.h"
#include "windows/fullscreen.h"
#include "windows/window_proc.h"
#include "script/args.h"
#include "script/data_files.h"
#include "script/evaluator.h"
#include "tree/object_tree.h"
#include "script/scheduler.h"
#include "script/variables.h"

namespace vantox::test {

#define VANTOX_IDLE_SCRIPTS        \
    "[scripts]\n"                  \
    "script 0 main.txt\n"          \
    "label SYSTEM_START\n"         \
    "loop 0 = -1; 1 -> END\n"      \
    "wait 0 = 1\n"                 \
    "label END\n"                  \
    "endloop\n"

const char* const TestGame::kIdleScripts = VANTOX_IDLE_SCRIPTS;

const char* const TestGame::kMinimalSource =
    "[project]\n"
    "width = 640\n"
    "height = 480\n"
    "caption = test\n"
    "[error_texts]\n"
    "101000 = argument %d is wrong\n" VANTOX_IDLE_SCRIPTS;

#undef VANTOX_IDLE_SCRIPTS

namespace {

// Argument 0 is the variable reference and argument 1 the value; returns 0 when stored, −1 when
// fetching the arguments or storing fails.
int probe_store(Engine& e) {
    if (fetch_command_args(e, kProbeStore) < 0) return -1;
    ArgReference r = arg_reference(e, ArgByNumber(0));
    return store_int_element(e, r.variable, r.element, arg_int(e, ArgByNumber(1))) < 0 ? -1 : 0;
}

int probe_store_double(Engine& e) {
    if (fetch_command_args(e, kProbeStoreDouble) < 0) return -1;
    double v = arg_eval_double(e, ArgByNumber(1));
    if (eval_failed(e)) return -1;
    ArgReference r = arg_reference(e, ArgByNumber(0));
    return store_float_element(e, r.variable, r.element, v) < 0 ? -1 : 0;
}

int probe_store_text(Engine& e) {
    if (fetch_command_args(e, kProbeStoreText) < 0) return -1;
    ArgReference r = arg_reference(e, ArgByNumber(0));
    return store_string_element(e, r.variable, r.element, arg_text(e, ArgByNumber(1))) < 0 ? -1 : 0;
}

int probe_yield(Engine& e) {
    if (fetch_command_args(e, kProbeYield) < 0) return -1;
    return arg_present(e, ArgByNumber(0)) ? int(arg_int(e, ArgByNumber(0))) : -1;
}

// The −1 return yields; the task then waits the given frames and, with a second argument, until
// that many milliseconds past now.
int probe_wait(Engine& e) {
    if (fetch_command_args(e, kProbeWait) < 0) return -1;
    e.script.current_task->wait_frames = uint32_t(arg_int(e, ArgByNumber(0)));
    if (arg_present(e, ArgByNumber(1)))
        e.script.current_task->wake_time = script_now_ms(e) + uint32_t(arg_int(e, ArgByNumber(1)));
    return -1;
}

// A new folder below the temporary directory. Lower case: game paths are lower-cased, and the
// loader does not fold case yet.
std::string make_game_folder() {
    namespace fs = std::filesystem;
    std::random_device random;
    std::error_code ec;
    for (;;) {
        char name[32];
        std::snprintf(name, sizeof name, "vantox-test-%08x", unsigned(random()));
        fs::path p = fs::temp_directory_path() / name;
        if (fs::create_directory(p, ec)) return p.string() + "/";
    }
}

}  // namespace

TestGame::TestGame(std::shared_ptr<HeadlessLockTable> locks) : folder_(make_game_folder()) {
    platform_ = std::make_unique<HeadlessPlatform>(std::move(locks));
    platform_->process.exe = folder_ + "vantox";
    reset_engine();
}

// Delegates for the folder, platform and engine, then compiles; nothing is written into the folder
// until start_script().
TestGame::TestGame(std::string_view script_source) : TestGame() {
    output_ = builder::compile_script_source(std::string(kProbeCommands) + std::string(script_source));
    bind(kProbeStore, probe_store);
    bind(kProbeStoreDouble, probe_store_double);
    bind(kProbeStoreText, probe_store_text);
    bind(kProbeYield, probe_yield);
    bind(kProbeWait, probe_wait);
}

TestGame::~TestGame() {
    // A started frame thread must be ended before the engine goes.
    if (engine_->app.frame_thread.running()) shutdown_engine(*engine_);
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void TestGame::reset_engine(const std::string& executable) {
    // The old engine is destroyed before the file access its platform points at is replaced, and
    // the platform points at the new one before a new engine is made on it.
    engine_.reset();
    // The default executable is this test program: a plain image with nothing appended, as an
    // unpackaged engine is.
    files_ = std::make_unique<PosixHostFiles>(folder_, executable);
    platform_->platform.files = files_.get();
    engine_ = std::make_unique<Engine>(platform_->platform);
    install_engine_hooks(*engine_);
    // A save command waits for its write to end, so a test sees the file once the command ran;
    // a test of the frames going on during a write sets its own wait. A write that never ends
    // fails its test after a minute rather than holding the suite for ten.
    engine_->system.save.write_wait_ms = 60000;
    init_paths(*engine_, folder_ + "vantox");
}

void TestGame::write_file(const std::string& game_name, const std::vector<uint8_t>& bytes) {
    builder::BuildOutput out{{game_name, bytes}};
    std::string error;
    EXPECT_TRUE(builder::write_build_output(out, folder_, error)) << error;
    // Later lookups of the folder then do not rest on listings taken before this write.
    files_->forget_listings();
}

void TestGame::write_host_file(const std::string& relative, const std::vector<uint8_t>& bytes) {
    // The path is relative to the game folder and read as UTF-8; its parent folders are made
    // first.
    std::filesystem::path p = std::filesystem::path(folder_) / std::filesystem::u8path(relative);
    std::filesystem::create_directories(p.parent_path());
    EXPECT_TRUE(builder::write_bytes_to_file(p.string(), bytes)) << relative;
    files_->forget_listings();
}

void TestGame::write_pack(const std::string& relative, const std::vector<builder::PackWriterEntry>& entries,
                          uint32_t version) {
    std::vector<uint8_t> pack;
    // ASSERT_TRUE returns from this function on failure, so no file is written for a pack that
    // could not be built.
    ASSERT_TRUE(builder::write_pack(entries, pack, nullptr, version));
    write_host_file(relative, pack);
}

bool TestGame::build(const std::string& source) {
    builder::GameSource parsed;
    builder::BuildOutput out;
    std::string error;
    // Stops at the first failing step with that step's message in error; listings are forgotten
    // even after a failure.
    bool ok = builder::parse_game_source(source, parsed, error) && builder::build_game(parsed, out, error) &&
              builder::write_build_output(out, folder_, error);
    EXPECT_TRUE(ok) << error;
    files_->forget_listings();
    return ok;
}

std::string TestGame::read_log() const {
    std::ifstream in(folder_ + "info.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<int32_t> TestGame::report_codes() const {
    std::vector<int32_t> out;
    for (const auto& r : engine_->core.errors.reports) out.push_back(r.code);
    return out;
}

int TestGame::start(const std::vector<std::string>& args) {
    std::vector<std::string> all{folder_ + "vantox"};
    all.insert(all.end(), args.begin(), args.end());
    return init_engine(*engine_, all);
}

void TestGame::bind(int code, CommandHandler handler) { bindings_.push_back({code, handler}); }

// An instruction's code is one byte per 4-byte slot from offset 32; a slot switches only if it
// still holds the handler the table had, so a second binding of a code replaces the first
// everywhere.
void TestGame::apply_bindings() {
    ScriptState& s = engine_->script;
    for (auto [code, handler] : bindings_) {
        CommandHandler old = s.command_table[size_t(code)];
        s.command_table[size_t(code)] = handler;
        for (auto& rec : s.script_table)
            if (rec)
                for (uint32_t i = 0; i < rec->instruction_count; ++i)
                    if (rec->file[32 + 4 * i] == code && rec->handlers[i] == old) rec->handlers[i] = handler;
    }
}

// init_command_table runs before the script machine starts and apply_bindings after both, so the
// probe handlers replace whatever their code slots held, in the table and in the loaded scripts.
// −1 when the source did not compile or its files could not be written.
int TestGame::start_script() {
    if (!output_.ok()) return -1;
    if (builder::write_file_set(output_.files, folder_) != 0) return -1;
    files_->forget_listings();
    init_command_table(*engine_);
    int rc = start_script_system(*engine_);
    apply_bindings();
    return rc;
}

bool TestGame::ended() const { return engine_->core.closing_flag || !engine_->script.task_tree_root; }

// The tick counter rises before each pass; the count returned is below n when the game ends first.
int TestGame::run_frames(int n) {
    int k = 0;
    for (; k < n && !ended(); ++k) {
        engine_->core.tick_counter++;
        run_task_tree(*engine_, engine_->script.task_tree_root.get());
    }
    return k;
}

int32_t TestGame::var_number(std::string_view name) const {
    auto it = output_.variable_numbers.find(std::string(name));
    return it == output_.variable_numbers.end() ? -1 : it->second;
}

int64_t TestGame::int_var(std::string_view name, int64_t element) {
    return get_int_element(*engine_, var_number(name), element);
}
double TestGame::double_var(std::string_view name, int64_t element) {
    return get_float_element(*engine_, var_number(name), element);
}
std::string TestGame::text_var(std::string_view name, int64_t element) {
    const std::string* t = get_string_element(*engine_, var_number(name), element);
    return t ? *t : std::string();
}

TaskContext* TestGame::task(std::string_view path) {
    ObjectNode* n = find_object_node(*engine_, engine_->script.task_tree_root.get(), path, kFindLeaf);
    return n ? static_cast<TaskContext*>(n->body) : nullptr;
}

void TestGame::prepare_windows() {
    EXPECT_EQ(allocate_window_records(*engine_), 0);
    // A 1920 × 1080 monitor is set before set_present_target runs.
    engine_->windows.mode.monitor_width = 1920;
    engine_->windows.mode.monitor_height = 1080;
    set_present_target(*engine_);
}

// Fills record n with the base size and title, creates its window and marks it as existing; window
// 0 also sets the display's output and target size to w × h.
WindowRecord& TestGame::open_window(int32_t n, int32_t w, int32_t h, const std::string& title) {
    Engine& e = *engine_;
    WindowRecord& r = window_record(n);
    r.base_width = w;
    r.base_height = h;
    init_window_record(r, title);
    EXPECT_EQ(create_window(e, r, window_class_name("game", n), r.title), 0);
    e.windows.window_exists[size_t(n)] = 1;
    if (n == 0) {
        e.display.output_width = e.display.target_width = w;
        e.display.output_height = e.display.target_height = h;
    }
    return r;
}

// Posts an activate event with code 1 for window n and pumps events at once, so the engine has
// handled it before this returns.
void TestGame::activate_window(int32_t n) {
    WindowEvent ev;
    ev.kind = WindowEventKind::activate;
    ev.window = n;
    ev.code = 1;
    platform_->windows.post_event(ev);
    pump_window_events(*engine_);
}

// Compile and start failures are recorded as non-fatal expectations and the game is returned
// anyway, so the caller can still inspect it.
std::unique_ptr<TestGame> run_game(const std::string& source, int frames) {
    auto g = std::make_unique<TestGame>(source);
    EXPECT_EQ(g->compile_error(), "");
    EXPECT_EQ(g->start_script(), 0);
    g->run_frames(frames);
    return g;
}

std::vector<int64_t> log_of(TestGame& g) {
    std::vector<int64_t> out;
    // Reads variable n as the count and returns log[0] to log[n − 1]; n is read again on each
    // pass.
    for (int64_t k = 0; k < g.int_var("n"); ++k) out.push_back(g.int_var("log", k));
    return out;
}

}  // namespace vantox::test
