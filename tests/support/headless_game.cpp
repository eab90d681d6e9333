/*
 * Sets up a test game folder and an engine around it. The constructor picks a new temporary
 * folder, builds a HeadlessPlatform whose executable sits in it, reads game files from the folder
 * with this test program as the executable image, and sets the engine's paths. build() and
 * write_file() put files there through the builder, and start() runs init_engine with the program
 * path first. The destructor ends a running frame thread, drops the engine, then removes the
 * folder.
 */
#include "support/headless_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/sjis.h"
#include "builder/game_source.h"
#include "core/entry.h"

namespace vantox::testing {

// One text serves kIdleScripts and the end of kMinimalSource, so the two never differ.
#define VANTOX_IDLE_SCRIPTS        \
    "[scripts]\n"                  \
    "script 0 main.txt\n"          \
    "label SYSTEM_START\n"         \
    "loop 0 = -1; 1 -> END\n"      \
    "wait 0 = 1\n"                 \
    "label END\n"                  \
    "endloop\n"

const char* const HeadlessGame::kIdleScripts = VANTOX_IDLE_SCRIPTS;

const char* const HeadlessGame::kMinimalSource =
    "[project]\n"
    "width = 640\n"
    "height = 480\n"
    "caption = test\n"
    "[error_texts]\n"
    "101000 = argument %d is wrong\n" VANTOX_IDLE_SCRIPTS;

#undef VANTOX_IDLE_SCRIPTS

HeadlessGame::HeadlessGame(std::shared_ptr<HeadlessLockTable> locks) {
    namespace fs = std::filesystem;
    std::random_device random;
    std::error_code ec;
    // Lower case: game paths are lower-cased, and the loader does not fold case yet.
    for (;;) {
        char name[32];
        std::snprintf(name, sizeof name, "vantox-test-%08x", unsigned(random()));
        fs::path p = fs::temp_directory_path() / name;
        if (fs::create_directory(p, ec)) {
            folder_ = p.string() + "/";
            break;
        }
    }
    platform_ = std::make_unique<HeadlessPlatform>(std::move(locks));
    platform_->process.exe = folder_ + "vantox";
    // The executable read for its trailer is this test program: a plain image with nothing
    // appended, as an unpackaged engine is.
    files_ = std::make_unique<PosixHostFiles>(folder_, "/proc/self/exe");
    platform_->platform.files = files_.get();
    engine_ = std::make_unique<Engine>(platform_->platform);
    init_paths(*engine_, folder_ + "vantox");
}

HeadlessGame::~HeadlessGame() {
    // A started frame thread must be ended before the engine goes.
    if (engine_->core.frame_thread.running()) shutdown_engine(*engine_);
    // The engine goes before the folder it used is removed.
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void HeadlessGame::write_file(const std::string& game_name, const std::vector<uint8_t>& bytes) {
    builder::BuildOutput out{{game_name, bytes}};
    std::string error;
    EXPECT_TRUE(builder::write_build_output(out, folder_, error)) << error;
}

bool HeadlessGame::build(const std::string& source) {
    builder::GameSource parsed;
    builder::BuildOutput out;
    std::string error;
    // Stops at the first failing step, leaving that step's message in error for the failure
    // report.
    bool ok = builder::parse_game_source(source, parsed, error) && builder::build_game(parsed, out, error) &&
              builder::write_build_output(out, folder_, error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

int HeadlessGame::start(const std::vector<std::string>& args) {
    // The executable path in the folder comes first, where a program name would be.
    std::vector<std::string> all{folder_ + "vantox"};
    all.insert(all.end(), args.begin(), args.end());
    return init_engine(*engine_, all);
}

std::string HeadlessGame::read_log() const {
    std::ifstream in(folder_ + "info.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace vantox::testing
