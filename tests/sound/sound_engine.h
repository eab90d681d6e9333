#pragma once
// A test game with sound on, over the harness's recording audio device, its sound tree made.
// Tests queue commands and run the sound thread's turns themselves on the settable clock,
// rendering the device's output between turns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/object_roots.h"
#include "sound/sound.h"
#include "support/test_game.h"

namespace vantox::test {

class SoundEngine : public ::testing::Test {
protected:
    explicit SoundEngine(uint32_t output_rate = 8000) { device().set_rate(output_rate); }

    void SetUp() override {
        ASSERT_EQ(init_object_trees(e()), 0);
        e().core.project.sound = 1;
        create_sound_device(e());
        ASSERT_EQ(e().sound.sound_enabled, 1);
        folder_ = find_child_of_kind(e().script.sound_root.get(), "S0", kFindGroup);
        ASSERT_NE(folder_, nullptr);
    }

    Engine& e() { return game_.engine(); }
    HeadlessClock& clock() { return game_.clock(); }
    HeadlessDialogs& dialogs() { return game_.dialogs(); }
    RecordingAudioDevice& device() { return game_.platform().audio; }

    void write(const std::string& name, const std::vector<uint8_t>& bytes) { game_.write_file(name, bytes); }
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
        device().take();
        device().render(frames);
        return device().take();
    }
    std::vector<int32_t> report_codes() { return game_.report_codes(); }

    // Declared first: the nodes outlive the engine's records that point at them.
    std::vector<std::unique_ptr<ObjectNode>> nodes_;
    TestGame game_;
    ObjectNode* folder_ = nullptr;
};

}  // namespace vantox::test
