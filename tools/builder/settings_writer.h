#pragma once
// Writers of the player's settings file vtcfg.dat, the project settings vtbin\vtcfg.vbn and the
// error texts vtbin\vte.vbn.

#include <cstdint>
#include <string>
#include <vector>

#include "builder/game_source.h"

namespace vantox::builder {

// vtcfg.dat: the values in index order as little-endian u32 (a test may pass fewer than 32 to
// make a short file).
std::vector<uint8_t> write_engine_settings(const std::vector<uint32_t>& values);
// The 32 values the settings tool writes for the engine's defaults.
std::vector<uint32_t> default_engine_settings_values();

struct ProjectSettingsSource {
    uint32_t width = 640, height = 480;
    uint32_t visible = 1;
    std::vector<uint8_t> image_order = {1, 2, 3, 4};
    std::vector<uint8_t> sound_order = {1, 2};
    uint32_t tick_mode = 0, debug = 0, sound = 0, resizable = 0, frame_style = 0;
    std::string caption;  // Shift-JIS; its length is written as it is, even above the limit
};
std::vector<uint8_t> write_project_settings(const ProjectSettingsSource& p);

struct ErrorTextSource {
    uint32_t code = 0;
    std::string text;  // Shift-JIS
};
std::vector<uint8_t> write_error_texts(const std::vector<ErrorTextSource>& texts);

// The section writers of the source form.
bool build_settings_section(const SourceSection& s, BuildOutput& out, std::string& error);
bool build_project_section(const SourceSection& s, BuildOutput& out, std::string& error);
bool build_error_texts_section(const SourceSection& s, BuildOutput& out, std::string& error);

}  // namespace vantox::builder
