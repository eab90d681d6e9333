// The [packs] section: which built or source files go into which pack.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "base/sjis.h"
#include "builder/game_source.h"
#include "builder/pack_writer.h"

namespace vantox::builder {

namespace {

// The game name of a file named in the source: '/' or '\' separators, stored in Shift-JIS,
// lower case, with '\' separators, as the packs and the build output key it.
std::string game_name_of(const std::string& utf8) {
    std::string name = utf8_to_sjis(utf8);
    for (char& c : name)
        if (c == '/') c = '\\';
    sjis_lowercase(name);
    return name;
}

bool read_source_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

bool build_packs_section(const SourceSection& section, BuildOutput& out, std::string& error) {
    auto fail = [&](int line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    for (const SourceEntry& e : section.entries) {
        std::string pack_name = game_name_of(e.key);
        if (pack_name.empty()) return fail(e.line, "a pack needs a name");
        std::vector<PackWriterEntry> entries;
        std::set<std::string> names;
        std::istringstream words(e.value);
        std::string word;
        while (words >> word) {
            PackWriterEntry entry;
            entry.name = game_name_of(word);
            if (!names.insert(entry.name).second) return fail(e.line, word + " is named twice");
            // A file the build made goes into the pack instead of beside it; any other name is
            // a file beside the source.
            if (auto built = out.find(entry.name); built != out.end()) {
                entry.data = std::move(built->second);
                out.erase(built);
            } else if (!read_source_file(std::filesystem::path(section.folder) / word, entry.data)) {
                return fail(e.line, "no built file or source file " + word);
            }
            entries.push_back(std::move(entry));
        }
        if (entries.empty()) return fail(e.line, "pack " + e.key + " names no files");
        std::vector<uint8_t> pack;
        if (!write_pack(entries, pack)) return fail(e.line, "pack " + e.key + " cannot be written");
        out[pack_name] = std::move(pack);
    }
    return true;
}

}  // namespace vantox::builder
