#pragma once
// The four error reporters. A six-digit code selects a text (vtbin\vte.vbn, or a built-in
// one); script reports get a header naming the script file and line. The first report of a run
// is shown in the error dialog; a fatal one sets closing_flag.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/format.h"

namespace vantox {

struct Engine;

void report_script_error_fmt(Engine& e, int32_t code, uint8_t fatal, std::initializer_list<FormatArg> args);
void report_error_fmt(Engine& e, int32_t code, uint8_t fatal, std::initializer_list<FormatArg> args);
void report_script_error(Engine& e, int32_t code, uint8_t fatal);
void report_error(Engine& e, int32_t code, uint8_t fatal);

std::string get_error_text(const Engine& e, int32_t code);

}  // namespace vantox
