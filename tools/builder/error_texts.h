#pragma once
// The error texts a game ships when its source gives none of its own: one for every code the
// engine reports that has no text built into the engine. Each names what failed and, through its
// arguments, which file, command or object; the engine puts the script and line in front of
// script errors itself.

#include <cstdint>
#include <span>

namespace vantox::builder {

struct DefaultErrorText {
    uint32_t code;
    const char* text;  // UTF-8; printf-style conversions take the arguments the engine passes
};

std::span<const DefaultErrorText> default_error_texts();

}  // namespace vantox::builder
