/*
 * Reads two settings sources. The player's engine-settings file beside the executable is read as
 * 32-bit values, which apply_engine_settings maps onto EngineSettings one range-checked field at a
 * time. The project settings block is read at fixed offsets, checked in full, and only then copied
 * into ProjectSettings. Any project failure makes a fatal report and returns -1, while a missing
 * engine file only selects the file-less Direct3D options.
 */
#include "core/settings.h"

#include <algorithm>
#include <vector>

#include "base/byte_reader.h"
#include "base/format_constants.h"
#include "core/engine.h"
#include "core/errors.h"
#include "platform/host_files.h"
#include "platform/platform.h"

namespace vantox {

// A missing or out-of-range value leaves its field unchanged, so an empty span changes only the
// fixed Direct3D options below.
void apply_engine_settings(EngineSettings& s, std::span<const uint32_t> v, bool file_exists) {
    namespace idx = formats::engine_settings;
    auto has = [&](int i) { return size_t(i) < v.size(); };
    auto flag = [&](int i, uint8_t& out) {
        if (has(i) && v[i] <= 1) out = uint8_t(v[i]);
    };
    if (has(idx::kMovieBackend) && v[idx::kMovieBackend] <= 1)
        s.movie_backend_directshow = uint8_t(v[idx::kMovieBackend]);
    flag(idx::kSseAllowed, s.sse_allowed);
    flag(idx::kSse2Allowed, s.sse2_allowed);
    // 0 gives one worker core, and any other value gives two.
    if (has(idx::kWorkerCores)) s.max_worker_cores = v[idx::kWorkerCores] == 0 ? 1 : 2;
    flag(idx::kKeepDesktopMode, s.keep_desktop_mode);
    if (has(idx::kOutputMode) && v[idx::kOutputMode] <= 3) {
        // The file's 0 to 3 become 1, 2, 3 and 0.
        static constexpr uint8_t modes[4] = {1, 2, 3, 0};
        s.output_mode = modes[v[idx::kOutputMode]];
    }
    if (has(idx::kDrawing) && v[idx::kDrawing] <= 3) {
        // The scale is reversed: 0 gives render level 3 with Direct3D on, and 3 gives level 0 with
        // it off.
        s.render_level = uint8_t(3 - v[idx::kDrawing]);
        s.direct3d_on = v[idx::kDrawing] <= 1;
    }
    flag(idx::kCaptionDoubleClick, s.caption_double_click_maximises);
    flag(idx::kSystemVariable69, s.system_variable_69);

    // The Direct3D options are fixed; only whether the file exists chooses between two sets.
    s.texture_format = file_exists ? 21 : 0;
    s.textures_16bit = 0;
    s.texture_size_limit = 0;
    s.device_creation_hint = 0;
    s.texture_option_a = file_exists ? 0 : 1;
    s.texture_option_b = 0;
    s.sampler_filter_a = file_exists ? 0 : 1;
    s.sampler_filter_b = file_exists ? 0 : 1;
    s.sampler_filter_value = file_exists ? 255 : 0;
}

int load_engine_settings(Engine& e) {
    // The player's settings sit beside the executable, whatever the current folder.
    HostFiles* host = e.platform.files;
    std::unique_ptr<HostFile> in = host ? host->open_read(e.core.paths.host_exe_folder, formats::kEngineSettingsFile)
                                        : nullptr;
    int64_t read = -1;
    uint8_t bytes[formats::kEngineSettingsValueCount * 4] = {};
    if (in) read = in->read_at(0, bytes, sizeof bytes);
    // No host, no file or a failed read all apply the file-less set; a file that opens counts as
    // existing even if it is empty.
    if (read < 0) {
        apply_engine_settings(e.core.settings, {}, false);
        return 0;
    }
    parse_engine_settings(e.core.settings, {bytes, size_t(read)});
    return 0;
}

void parse_engine_settings(EngineSettings& s, std::span<const uint8_t> file) {
    // Values past the file's known count are not the engine's; a partial last value is ignored.
    size_t count = std::min<size_t>(file.size() / 4, formats::kEngineSettingsValueCount);
    std::vector<uint32_t> values;
    ByteReader r(file);
    for (size_t i = 0; i < count; ++i) values.push_back(r.u32());
    apply_engine_settings(s, values, true);
}

uint32_t frame_texture_size(uint32_t side) {
    // Sides above 4096 get 8192 so the texture always holds the frame.
    for (uint32_t size = 256; size <= 4096; size *= 2)
        if (side <= size) return size;
    return 8192;
}

int parse_project_settings(Engine& e, std::span<const uint8_t> file) {
    namespace at = formats::project_settings;
    ByteReader r(file);
    // Every field is read before anything is stored, so any failure leaves ProjectSettings as it
    // was.
    auto u32_at = [&](uint32_t offset) {
        r.seek(offset);
        return r.u32();
    };
    uint32_t width = u32_at(at::kWidth);
    uint32_t height = u32_at(at::kHeight);
    uint32_t visible = u32_at(at::kVisible);
    uint32_t tick_mode = u32_at(at::kTickMode);
    uint32_t debug = u32_at(at::kDebug);
    uint32_t sound = u32_at(at::kSound);
    uint32_t resizable = u32_at(at::kResizable);
    uint32_t frame_style = u32_at(at::kFrameStyle);
    r.seek(at::kImageOrder);
    auto image_order = r.bytes(at::kImageOrderSize);
    auto sound_order = r.bytes(at::kSoundOrderSize);
    r.seek(at::kCaptionLength);
    uint16_t caption_length = r.u16();
    // A file too short for its header is as unusable as one with bad values.
    if (r.failed()) {
        report_error(e, kErrBadProjectSettings, 1);
        return -1;
    }
    ProjectSettings& p = e.core.project;
    // The checker reads through its own reader, so r keeps its place just after the caption
    // length.
    auto value = [&](uint32_t offset) {
        ByteReader v(file);
        v.seek(offset);
        return v.u32();
    };
    if (at::value_out_of_range(value)) {
        report_error(e, kErrBadProjectSettings, 1);
        return -1;
    }
    // Only a width and a height both zero mean the desktop size; a single zero is kept.
    if (width == 0 && height == 0) {
        width = uint32_t(e.core.desktop_width);
        height = uint32_t(e.core.desktop_height);
    }
    if (caption_length > at::kMaxCaptionLength) {
        report_error(e, kErrCaptionTooLong, 1);
        return -1;
    }
    // The caption follows its length directly, and a file too short for it is rejected.
    auto caption = r.bytes(caption_length);
    if (r.failed()) {
        report_error(e, kErrBadProjectSettings, 1);
        return -1;
    }
    p.width = int32_t(width);
    p.height = int32_t(height);
    p.visible = uint8_t(visible);
    std::copy(image_order.begin(), image_order.end(), p.image_order);
    std::copy(sound_order.begin(), sound_order.end(), p.sound_order);
    p.caption.assign(caption.begin(), caption.end());
    // An empty caption is stored as a single space.
    if (p.caption.empty()) p.caption.assign(1, ' ');
    p.tick_mode = tick_mode;
    p.debug = uint8_t(debug);
    p.sound = uint8_t(sound);
    p.resizable = uint8_t(resizable);
    p.frame_style = uint8_t(frame_style);
    // The texture sizes use the final width and height, including the desktop fallback.
    p.frame_texture_width = frame_texture_size(width);
    p.frame_texture_height = frame_texture_size(height);
    return 0;
}

}  // namespace vantox
