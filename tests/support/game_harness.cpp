/*
 * Runs a script game for tests. The constructor compiles the source with the probe command
 * declarations put in front, makes an Engine on its own Platform, points the platform's files at a
 * new temporary folder path and queues the five probe handlers. start() writes the compiled files
 * there, starts the script machine and only then applies the queued bindings, so they reach both
 * the command table and the handlers loaded scripts already hold. run_frames() drives scheduler
 * passes, the accessors find variables by the numbers the compiler assigned, and the destructor
 * removes the folder.
 */
#include "support/game_harness.h"

#include <atomic>
#include <filesystem>
#include <random>

#include "script/args.h"
#include "script/data_files.h"
#include "script/evaluator.h"
#include "script/scheduler.h"
#include "script/variables.h"

namespace vantox::testing {

namespace {
// Added to the folder name after a random number, so two harnesses in one process get different
// names even when the random numbers repeat.
std::atomic<int> folder_counter{0};
}

namespace {

// Argument 0 is the variable reference and argument 1 the value; returns 0 when stored, −1 when
// fetching the arguments or storing fails.
int probe_store(Engine& e) {
    if (fetch_command_args(e, kProbeStore) < 0) return -1;
    ArgReference r = arg_reference(e, 0);
    return store_int_element(e, r.variable, r.element, arg_int(e, 1)) < 0 ? -1 : 0;
}

int probe_store_double(Engine& e) {
    if (fetch_command_args(e, kProbeStoreDouble) < 0) return -1;
    double v = arg_eval_double(e, 1);
    if (eval_failed(e)) return -1;
    ArgReference r = arg_reference(e, 0);
    return store_float_element(e, r.variable, r.element, v) < 0 ? -1 : 0;
}

int probe_store_text(Engine& e) {
    if (fetch_command_args(e, kProbeStoreText) < 0) return -1;
    ArgReference r = arg_reference(e, 0);
    return store_string_element(e, r.variable, r.element, arg_text(e, 1)) < 0 ? -1 : 0;
}

int probe_yield(Engine& e) {
    if (fetch_command_args(e, kProbeYield) < 0) return -1;
    return arg_present(e, 0) ? int(arg_int(e, 0)) : -1;
}

// Sets the current task's frame count and, with a second argument, a wake time that many
// milliseconds from now; the −1 return is the yield the header describes.
int probe_wait(Engine& e) {
    if (fetch_command_args(e, kProbeWait) < 0) return -1;
    e.script.current_task->wait_frames = uint32_t(arg_int(e, 0));
    if (arg_present(e, 1)) e.script.current_task->wake_time = script_now_ms(e) + uint32_t(arg_int(e, 1));
    return -1;
}

}  // namespace

GameHarness::GameHarness(std::string_view source)
    : output_(builder::compile_script_source(std::string(kProbeCommands) + std::string(source))),
      engine_(std::make_unique<Engine>(platform_)) {
    bind(kProbeStore, probe_store);
    bind(kProbeStoreDouble, probe_store_double);
    bind(kProbeStoreText, probe_store_text);
    bind(kProbeYield, probe_yield);
    bind(kProbeWait, probe_wait);
    auto dir = std::filesystem::temp_directory_path() /
               ("vantox_game_" + std::to_string(std::random_device{}()) + "_" + std::to_string(folder_counter++));
    folder_ = dir.string() + "/";
    files_ = std::make_unique<PosixHostFiles>(folder_, folder_ + "vantox");
    platform_.files = files_.get();
}

GameHarness::~GameHarness() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void GameHarness::bind(int code, CommandHandler handler) { bindings_.push_back({code, handler}); }

// For each binding in order, swaps the command table entry, then walks every loaded script's
// instructions: one whose code byte (one per 4-byte slot from offset 32) matches and whose handler
// is still the table's old one gets the new one. A second binding of the same code therefore
// replaces the first everywhere.
void GameHarness::apply_bindings() {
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

// −1 when the source did not compile or its files could not be written; otherwise the script
// machine's result, with the bindings applied either way.
int GameHarness::start() {
    if (!output_.ok()) return -1;
    if (builder::write_file_set(output_.files, folder_) != 0) return -1;
    int rc = start_script_system(*engine_);
    apply_bindings();
    return rc;
}

bool GameHarness::ended() const {
    const ScriptState& s = engine_->script;
    return engine_->core.closing_flag || !s.task_tree_root;
}

// Each frame bumps the tick counter before the pass; the loop stops once ended() holds, so the
// count returned can be below n.
int GameHarness::run_frames(int n) {
    int k = 0;
    for (; k < n && !ended(); ++k) {
        engine_->core.tick_counter++;
        run_task_tree(*engine_, engine_->script.task_tree_root.get());
    }
    return k;
}

int32_t GameHarness::var_number(std::string_view name) const {
    auto it = output_.variable_numbers.find(std::string(name));
    return it == output_.variable_numbers.end() ? -1 : it->second;
}

int64_t GameHarness::int_var(std::string_view name, int64_t element) {
    return get_int_element(*engine_, var_number(name), element);
}
double GameHarness::double_var(std::string_view name, int64_t element) {
    return get_float_element(*engine_, var_number(name), element);
}
std::string GameHarness::text_var(std::string_view name, int64_t element) {
    const std::string* t = get_string_element(*engine_, var_number(name), element);
    return t ? *t : std::string();
}

TaskContext* GameHarness::task(std::string_view path) {
    ObjectNode* n = find_object_node(*engine_, engine_->script.task_tree_root.get(), path, kFindLeaf);
    return n ? static_cast<TaskContext*>(n->body) : nullptr;
}

std::vector<int32_t> GameHarness::report_codes() const {
    std::vector<int32_t> out;
    for (const auto& r : engine_->core.errors.reports) out.push_back(r.code);
    return out;
}

}  // namespace vantox::testing
