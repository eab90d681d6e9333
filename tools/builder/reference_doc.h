#pragma once
// The game maker's reference, docs/commands.md, written from the builder's tables (commands,
// system variables, settings keys, error texts) and the engine's own error texts. The file is
// checked in; a test compares it with this text, and `vtbuild --reference FILE` (the build target
// reference_doc) writes it again.

#include <cstdint>
#include <span>
#include <string>

namespace vantox::builder {

std::string reference_markdown();

// The error codes whose texts the engine holds itself (a game's [error_texts] cannot change
// them), with those texts in Shift-JIS.
struct EngineErrorText {
    uint32_t code;
    const char* text;
};
std::span<const EngineErrorText> engine_error_texts();

}  // namespace vantox::builder
