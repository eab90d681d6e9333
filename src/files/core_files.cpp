/*
 * Loads the error texts and the project settings through load_file, searching every source and
 * reporting a failed load, then hands the bytes to core's parsers.
 */
#include "files/core_files.h"

#include "base/format_constants.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/settings.h"
#include "files/loader.h"

namespace vantox {

int load_error_texts(Engine& e) {
    FileLoadRecord record;
    if (load_file(e, record, formats::kErrorTextsFile, 1, 1) != 0) return -1;
    parse_error_texts(e.core.errors, record.data);
    return 0;
}

int load_project_settings(Engine& e) {
    FileLoadRecord record;
    if (load_file(e, record, formats::kProjectSettingsFile, 1, 1) != 0) return -1;
    return parse_project_settings(e, record.data);
}

}  // namespace vantox
