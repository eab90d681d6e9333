// Games whose scripts use the save and load, file, preload, registry, movie and Flash commands,
// with the files those commands act on, in a game folder in memory that takes what they write
// (fuzz_files.h). An input is a list of files: a compiled game whose script 0 has its sections
// plain (it is scrambled here as the builder would), and the files its commands read: save
// files, movies, Flash movies, the registry store "vantox\registry.ini". A file named "<flash>"
// is not a game file: its first byte chooses the pauses (as in script_machine), its second the
// movie back-end, whether W0 has a body and layers W0/pic, W0/a, W0/c and W0/g/a of 3 x 2
// pixels, and whether the game folder counts as one that cannot be written (saves then go to the
// player's data folder); the rest is what the Flash player hands back, one answer after another. Window 0 is
// 320 x 240. The game runs a few frames within an instruction budget (script_game.h).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "builder/script_compiler.h"
#include "platform/flash_host.h"
#include "graphics/layer.h"
#include "tree/object_tree.h"
#include "movies/movie.h"
#include "movies/movie_player.h"
#include "script_game.h"
#include "windows/window_proc.h"
#include "windows/window_records.h"

namespace {

using namespace vantox;

constexpr const char* kFlashAnswers = "<flash>";
constexpr uint8_t kImageOrder[] = {1, 2, 3, 4};

// A Flash player whose every answer is the next of the input's bytes; past their end it says
// no, as a player that is not there.
class AnsweringFlashHost final : public FlashHost {
public:
    explicit AnsweringFlashHost(std::span<const uint8_t> answers) : answers_(answers) {}
    bool create_window(int32_t, int32_t, int32_t, int32_t) override { return flag(); }
    void destroy_window() override {}
    bool load_player() override { return flag(); }
    int32_t create_control(const FlashMovie& movie) override {
        if (movie.bytes.empty() && movie.name.empty()) __builtin_trap();
        return number();
    }
    void release_control() override {}
    bool playing() override { return flag(); }
    int32_t current_frame() override { return number(); }
    bool root_variable(const std::string&, std::string& text) override {
        if (!flag()) return false;
        size_t n = std::min<size_t>(byte(), answers_.size() - at_);
        text.assign(reinterpret_cast<const char*>(answers_.data() + at_), n);
        at_ += n;
        return true;
    }

private:
    uint8_t byte() { return at_ < answers_.size() ? answers_[at_++] : 0; }
    bool flag() { return at_ < answers_.size() && (byte() & 1); }
    // Small numbers mostly, now and then any: frame counts, -1 for a failure, the limits.
    int32_t number() {
        uint8_t b = byte();
        if (b < 0xF0) return int32_t(b) - 2;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t(byte()) << (8 * k);
        return int32_t(v);
    }

    std::span<const uint8_t> answers_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::MemoryFolder folder;
    folder.writable = true;
    std::vector<uint8_t> answers;
    for (fuzzing::FuzzFile& f : fuzzing::decode_files({data, size})) {
        if (f.name == kFlashAnswers) {
            answers = std::move(f.bytes);
            continue;
        }
        if (f.name == script_file_name(0)) builder::scramble_sections(f.bytes);
        folder.files.push_back(std::move(f));
    }
    // The first two bytes are the harness's choices; the player answers from the third on.
    AnsweringFlashHost flash(std::span<const uint8_t>(answers).subspan(std::min<size_t>(answers.size(), 2)));
    uint8_t pause = answers.empty() ? 0 : answers[0];
    fuzzing::run_script_game(folder, 8, 5000, pause, [&](HeadlessPlatform& host, Engine& e) {
        host.platform.flash = &flash;
        host.process.env["HOME"] = "/home/player";  // the registry store's folder
        // Names without an extension find their files as a game's settings would let them.
        ProjectSettings& p = e.core.project;
        if (p.image_order[0] == 0) std::copy(std::begin(kImageOrder), std::end(kImageOrder), p.image_order);
        if (p.sound_order[0] == 0) p.sound_order[0] = 1;
        // Window 0 of 320 x 240 shown at that size, so that movies have a place; the movie
        // back-end chosen by the second answer.
        if (!e.windows.window_records[0] && allocate_window_records(e) != 0) return;
        e.windows.window_records[0]->base_width = 320;
        e.windows.window_records[0]->base_height = 240;
        e.display.output_width = 320;
        e.display.output_height = 240;
        e.core.settings.movie_backend_directshow = answers.size() > 1 ? answers[1] & 1 : 1;
        if (answers.size() > 1 && (answers[1] & 4)) {
            e.core.folder_not_writable = 1;
            host.process.appdata = "/home/player/.local/share";
        }
        // When the second answer says so, the screen group with a body and the small layers the
        // save and file tests keep pictures in.
        ObjectNode* w0 = find_layer_node(e, e.script.layer_root.get(), "W0", kFindGroup);
        if (!w0 || answers.size() < 2 || !(answers[1] & 2)) return;
        if (LayerState* body = new_layer_state(e, w0)) body->width = body->height = 64;
        // The group the last layer is in first: a leaf in a missing group is a fatal report.
        ObjectNode* group = create_layer_node(e, e.script.layer_root.get(), "W0/g", 1, 3);
        if (LayerState* body = group ? new_layer_state(e, group) : nullptr) body->width = body->height = 32;
        for (const char* path : {"W0/pic", "W0/a", "W0/c", "W0/g/a"}) {
            ObjectNode* n = create_layer_node(e, e.script.layer_root.get(), path, 0, 5);
            LayerState* b = n ? new_layer_state(e, n) : nullptr;
            if (!b) continue;
            b->width = 3;
            b->height = 2;
            b->pixels = alloc_pixel_buffer(e, nullptr, 3, 2, nullptr);
            if (b->pixels) std::memset(b->pixels, 0x5A, 3 * 2 * 4);
        }
    }, [](HeadlessPlatform&, Engine& e) {
        // The frame's movie steps: the decoder given a moment (it runs on a thread of its own),
        // the picture due shown, the end noticed and its message handled.
        for (int i = 0; i < 20 && e.movies.movie.player && !e.movies.movie.player->decoded_all(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        update_movie(e);
        sleep_showing_movie(e, 17);
        pump_window_events(e);
    });
    return 0;
}
