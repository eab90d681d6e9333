#pragma once
// The player's settings file vtcfg.dat and the project settings file vtbin\vtcfg.vbn, both read
// once at start-up, the player's first.

#include <cstdint>
#include <span>

namespace vantox {

struct Engine;
struct EngineSettings;

// Reads vtcfg.dat from the executable's folder; a missing file keeps the defaults. Always 0.
int load_engine_settings(Engine& e);
// Applies the values a file held (file_exists false: no file). Values the file is too short to
// hold, and values out of their range, keep the defaults.
void apply_engine_settings(EngineSettings& s, std::span<const uint32_t> values, bool file_exists);
// The values of an existing file's bytes, applied as above.
void parse_engine_settings(EngineSettings& s, std::span<const uint8_t> file);

// 0; -1 after a reported settings error (kErrBadProjectSettings or kErrCaptionTooLong, fatal).
int parse_project_settings(Engine& e, std::span<const uint8_t> file);

// The Direct3D frame texture's side for a window side.
uint32_t frame_texture_size(uint32_t side);

}  // namespace vantox
