#pragma once
// The CSV reader of the CSV commands. Items end at commas outside double and single quotes;
// lines end at CR LF, a lone CR or a lone LF. Quote characters stay in the items; blanks at an
// item's start are dropped, those after content kept. A line's pending item (one after a comma)
// is ended by the line end, and a line with content gives the row-end element "\r". The double
// quote closes at each line end, the single quote does not. Only whole lines count: what
// follows the last line end is dropped, its commas included. Shift-JIS characters are stepped
// over whole, so a trail byte is never read as a comma, quote or line end.
//
// Limits: an item is cut to kCsvItemMax bytes (never inside a character) and ends at a NUL
// byte, as the engine's texts do. The scan is one pass over the bytes with no memory of its own.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "script/command_handler.h"

namespace vantox {

struct Engine;

inline constexpr size_t kCsvItemMax = 4095;
inline constexpr std::string_view kCsvRowEnd = "\r";

// Calls element for each element in order until it returns false; the number of elements
// given to it.
uint64_t scan_csv(std::span<const uint8_t> data, const std::function<bool(std::string_view)>& element);

VANTOX_COMMAND_HANDLER("csvload", cmd_load_csv);
VANTOX_COMMAND_HANDLER("csvcount", cmd_count_csv);

}  // namespace vantox
