#pragma once
// The game files whose contents core keeps (the error texts, the project settings), loaded
// through the file loader and handed to core's parsers.

namespace vantox {

struct Engine;

// Loads vtbin\vte.vbn (the loader reports a missing file): 0, or -1.
int load_error_texts(Engine& e);
// 0; -1 when the file cannot be loaded (the loader reported it) or after a reported settings
// error (kErrBadProjectSettings or kErrCaptionTooLong, fatal).
int load_project_settings(Engine& e);

}  // namespace vantox
