#pragma once
// Runs a small game written in the builder's script source on a headless engine: compiles it,
// writes the compiled data into a temporary game folder, starts the script machine on it and
// runs frame ticks, then lets a test read variables, tasks and reports.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builder/script_compiler.h"
#include "core/engine.h"
#include "platform/platform.h"
#include "platform/posix/host_files_posix.h"

namespace vantox::testing {

// Probe commands every harness game has, bound to test handlers on free codes:
//   store 0=VAR; 1=VALUE     stores VALUE into the variable element VAR names
//   storef 0=VAR; 1=VALUE    the same with VALUE a raw argument evaluated as a double
//   stores 0=VAR; 1=TEXT     the same with a text argument
//   yield [0=R]              ends the task's run for this pass (returns R when given, else -1)
//   waitf 0=FRAMES [; 1=MS]  waits FRAMES passes (and MS milliseconds), then yields
inline constexpr int kProbeStore = 95, kProbeYield = 96, kProbeWait = 97;
inline constexpr int kProbeStoreDouble = 98, kProbeStoreText = 99;
inline constexpr const char* kProbeCommands =
    "command 95 store n n\ncommand 96 yield n\ncommand 97 waitf n n\n"
    "command 98 storef n r\ncommand 99 stores n t\n";

class GameHarness {
public:
    explicit GameHarness(std::string_view source);
    ~GameHarness();

    // The builder's refusal of the source, empty when it compiled.
    const std::string& compile_error() const { return output_.error; }
    builder::FileSet& files() { return output_.files; }

    // Writes the files and starts the script machine: 0, or its failure. Bindings made before
    // start replace the handler of a code in the command table and the loaded scripts.
    int start();
    void bind(int code, CommandHandler handler);
    void apply_bindings();
    // Frame ticks (one scheduler pass each) until n ran or the program ends; the number run.
    int run_frames(int n);
    bool ended() const;

    int64_t int_var(std::string_view name, int64_t element = 0);
    double double_var(std::string_view name, int64_t element = 0);
    std::string text_var(std::string_view name, int64_t element = 0);
    int32_t var_number(std::string_view name) const;

    // The task named by its path below the task root ("SYSTEM"), or null.
    TaskContext* task(std::string_view path);

    std::vector<int32_t> report_codes() const;
    Engine& engine() { return *engine_; }
    const std::string& folder() const { return folder_; }

private:
    builder::CompileOutput output_;
    Platform platform_;
    std::unique_ptr<PosixHostFiles> files_;
    std::unique_ptr<Engine> engine_;
    std::string folder_;
    std::vector<std::pair<int, CommandHandler>> bindings_;
};

}  // namespace vantox::testing
