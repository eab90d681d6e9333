#pragma once
// An engine with sound on, over a game folder in a temporary directory and the recording audio
// device, its sound tree made. Tests queue commands and run the sound thread's turns themselves
// on the settable clock, rendering the device's output between turns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/recording_audio_device.h"
#include "platform/posix/host_files_posix.h"
#include "script/object_tree.h"
#include "sound/sound.h"

namespace vantox::test {

class SoundEngine : public ::testing::Test {
protected:
    explicit SoundEngine(uint32_t output_rate = 8000) : device_(output_rate) {}

    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "vantox-sound-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
        files_ = std::make_unique<PosixHostFiles>(root_.string());
        platform_.platform.files = files_.get();
        platform_.platform.audio = &device_;
        engine_ = std::make_unique<Engine>(platform_.platform);
        ASSERT_EQ(init_object_trees(e()), 0);
        e().core.project.sound = 1;
        create_sound_device(e());
        ASSERT_EQ(e().sound.sound_enabled, 1);
        folder_ = find_child_of_kind(e().script.sound_root.get(), "S0", kFindGroup);
        ASSERT_NE(folder_, nullptr);
    }
    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    Engine& e() { return *engine_; }
    HeadlessClock& clock() { return platform_.clock; }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(root_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        files_->forget_listings();
    }
    // A sound or group under parent (S0 when null), with its record.
    ObjectNode* node(const std::string& name, uint8_t kind = kLeafNode, ObjectNode* parent = nullptr) {
        nodes_.push_back(make_object_node(name, kind));
        ObjectNode* n = nodes_.back().get();
        insert_child_ordered(parent ? parent : folder_, n, 1);
        create_sound_record(e(), n);
        return n;
    }
    static SoundRecord& rec(ObjectNode* n) { return *sound_record(n); }
    int64_t queue(ObjectNode* n, uint8_t command, int32_t parameter = 0, const std::string& name = {}) {
        return enqueue_sound_command(e(), n, command, parameter, name);
    }
    // Loads a file into the sound: kind 2 WAV, 1 Ogg; the load runs in the next turn.
    void load(ObjectNode* n, const std::string& file, uint8_t kind) {
        rec(n).kind = kind;
        queue(n, 1, 0, file);
    }
    int turn(uint32_t advance_ms = 0) {
        clock().advance(advance_ms);
        return sound_loop_turn(e());
    }
    std::vector<int16_t> render(uint32_t frames) {
        device_.take();
        device_.render(frames);
        return device_.take();
    }
    std::vector<int32_t> report_codes() const {
        std::vector<int32_t> out;
        for (const auto& r : engine_->core.errors.reports) out.push_back(r.code);
        return out;
    }

    std::filesystem::path root_;
    HeadlessPlatform platform_;
    RecordingAudioDevice device_;
    std::unique_ptr<PosixHostFiles> files_;
    std::vector<std::unique_ptr<ObjectNode>> nodes_;
    std::unique_ptr<Engine> engine_;
    ObjectNode* folder_ = nullptr;
};

}  // namespace vantox::test
