// The typewriter fed arbitrary Shift-JIS text, control ops and message settings, with the text
// and op buffers also overwritten as system variables 70 and 71 let scripts do, then revealed
// over ticks with keys pressed, on a layer of fuzzed size (glyphs from the headless block face).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/hooks.h"
#include "base/byte_reader.h"
#include "core/engine.h"
#include "graphics/layer.h"
#include "platform/headless/headless_platform.h"
#include "script/object_roots.h"
#include "script/task.h"
#include "text/fonts.h"
#include "text/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    if (size < 26) return 0;
    HeadlessPlatform host;
    host.fonts.fonts = {{"f", 0, uint8_t(data[0] & 3)}};
    auto engine = std::make_unique<Engine>(host.platform);
    install_engine_hooks(*engine);
    Engine& e = *engine;
    if (init_object_trees(e) != 0) return 0;
    init_message_state(e);
    build_font_list(e);

    ByteReader r(data + 1, size - 1);
    int32_t w = int32_t(r.u16() % 700), h = int32_t(r.u16() % 300);
    MessageState& m = e.text.message;
    m.size = r.u32() % 300;  // past the canvas limit too
    m.line_height = r.u32() % 300;
    m.delay = r.u32() % 2000;
    m.smooth = r.u8() & 1;
    m.transparent_background = r.u8() & 1;
    m.bold = r.u8() & 1;
    m.pen_x = int32_t(int16_t(r.u16()));
    m.pen_y = int32_t(int16_t(r.u16()));
    uint8_t mode = r.u8();
    if (w > 0 && h > 0 && !(mode & 1)) {
        ObjectNode* n = create_layer_node(e, e.script.layer_root.get(), "W0/msg", 0, 0);
        LayerState* body = new_layer_state(e, n);
        if (!body) return 0;
        body->width = w, body->height = h;
        body->pixels = alloc_pixel_buffer(e, nullptr, w, h, nullptr);
        set_text_layer(e, n);
    }
    m.typewriter = (mode & 2) ? 0 : 1;

    // The rest: runs of text, each followed by a control letter chosen by its last byte.
    std::string_view rest(reinterpret_cast<const char*>(data + 1 + r.pos()), size - 1 - r.pos());
    size_t at = 0;
    while (at < rest.size()) {
        size_t n = std::min<size_t>(rest.size() - at, uint8_t(rest[at]) % 32 + 1);
        std::string_view piece = rest.substr(at, n);
        at += n;
        append_message_text(e, piece, piece.size() % 2 == 0);
        static const char kLetters[] = "RPrpCE1?";
        append_control_op(e, kLetters[uint8_t(piece.back()) % 8]);
    }
    if (mode & 4) set_message_buffer_text(e, 70, rest.substr(0, rest.size() / 2));
    if (mode & 8) set_message_buffer_text(e, 71, rest.substr(rest.size() / 2));
    append_message_op(e, 'E', 0, 0);

    auto owned_task = std::make_unique<TaskContext>();
    TaskContext& task = *owned_task;
    task.waiting_for_text = 1;
    for (int tick = 0; tick < 64 && task.waiting_for_text && !e.core.closing_flag; ++tick) {
        host.clock.advance(uint32_t(17 + (tick * 37) % 400));
        e.windows.input.key_counter[13] = (tick % 3 == 0) ? 1 : 0;
        e.windows.input.key_counter[17] = (mode & 16) ? tick : 0;
        update_message_wait(e, task);
        if ((mode & 32) && tick == 5 && m.text_layer) free_layer_node(e, m.text_layer);
    }
    return 0;
}
