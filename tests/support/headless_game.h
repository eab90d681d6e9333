#pragma once
// The base of engine tests: a game folder in a fresh temporary directory (removed afterwards)
// and an Engine on a HeadlessPlatform whose executable lives in that folder. Files are put in
// the folder as bytes or built from the builder's source form.
//
//     HeadlessGame game;
//     ASSERT_TRUE(game.build(HeadlessGame::kMinimalSource));
//     ASSERT_EQ(game.start(), 0);          // the provisional start-up
//     EXPECT_TRUE(game.engine().core.errors.reports.empty());

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "platform/headless/headless_platform.h"
#include "platform/posix/host_files_posix.h"

namespace vantox::testing {

class HeadlessGame {
public:
    // locks: share one table between games to model two processes on one machine.
    explicit HeadlessGame(std::shared_ptr<HeadlessLockTable> locks = nullptr);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // The game folder as a host path ending in '/'; the executable is folder() + "vantox".
    const std::string& folder() const { return folder_; }
    Engine& engine() { return *engine_; }
    HeadlessPlatform& platform() { return *platform_; }
    HeadlessClock& clock() { return platform_->clock; }
    HeadlessDialogs& dialogs() { return platform_->dialogs; }

    // Writes a file by game name ('\' separators allowed).
    void write_file(const std::string& game_name, const std::vector<uint8_t>& bytes);
    // Builds a source text into the folder; false (and a test failure) on a build error.
    bool build(const std::string& source);
    // init_engine with these arguments after the program name.
    int start(const std::vector<std::string>& args = {});
    // The text of info.txt, empty when there is none.
    std::string read_log() const;

    // A window of 640 x 480, one error text (code 101000) and a SYSTEM task that waits a
    // frame at a time, forever.
    static const char* const kMinimalSource;
    // Only that SYSTEM task: the [scripts] section every started game needs.
    static const char* const kIdleScripts;

private:
    std::string folder_;
    std::unique_ptr<HeadlessPlatform> platform_;
    std::unique_ptr<PosixHostFiles> files_;  // game files, from the game folder
    std::unique_ptr<Engine> engine_;
};

}  // namespace vantox::testing
