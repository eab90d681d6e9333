#include "files/loader.h"

#include <fstream>
#include <iterator>

#include "core/engine.h"
#include "core/errors.h"

namespace vantox {

// Provisional: loose files under the working folder only, until the full loader lands.
int load_file(Engine& e, FileLoadRecord& record, std::string_view name, uint8_t report, uint8_t) {
    std::string path = e.core.paths.working_folder + std::string(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (report) report_error_fmt(e, 104060, 1, {name});
        return -1;
    }
    record.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    record.size = uint32_t(record.data.size());
    record.source_kind = SourceKind::Loose;
    return 0;
}

int resolve_resource(Engine&, FileLoadRecord&, std::string&, std::string_view, int) { return 1; }

}  // namespace vantox
