// The [packs] section: which built or source files go into which pack.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "base/carried_module.h"
#include "base/elf_size.h"
#include "base/format_constants.h"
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

namespace {

struct PackPlan {
    std::string name;  // the pack's game name
    std::vector<PackWriterEntry> entries;
};

// The packs the section names with their entries: built files are taken out of `out`, any
// other name is read from beside the source.
bool plan_packs(const SourceSection& section, BuildOutput& out, std::vector<PackPlan>& packs, std::string& error) {
    auto fail = [&](int line, const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    for (const SourceEntry& e : section.entries) {
        PackPlan plan;
        plan.name = game_name_of(e.key);
        if (plan.name.empty()) return fail(e.line, "a pack needs a name");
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
            plan.entries.push_back(std::move(entry));
        }
        if (plan.entries.empty()) return fail(e.line, "pack " + e.key + " names no files");
        packs.push_back(std::move(plan));
    }
    return true;
}

}  // namespace

bool build_packs_section(const SourceSection& section, BuildOutput& out, std::string& error) {
    std::vector<PackPlan> packs;
    if (!plan_packs(section, out, packs, error)) return false;
    for (PackPlan& p : packs) {
        std::vector<uint8_t> pack;
        if (!write_pack(p.entries, pack)) {
            error = "pack " + p.name + " cannot be written";
            return false;
        }
        out[p.name] = std::move(pack);
    }
    return true;
}

bool build_packs_section_loose(const SourceSection& section, BuildOutput& out, std::string& error) {
    std::vector<PackPlan> packs;
    if (!plan_packs(section, out, packs, error)) return false;
    for (PackPlan& p : packs)
        for (PackWriterEntry& entry : p.entries) out[entry.name] = std::move(entry.data);
    return true;
}

bool write_single_file_game(std::span<const uint8_t> engine, BuildOutput& out, std::span<const uint8_t> preview,
                            std::vector<uint8_t>& exe, std::vector<std::string>& left_out, std::string& error,
                            std::span<const CarriedModuleFile> modules) {
    uint64_t plain = elf_image_end(engine.size(), [&engine](uint64_t at, uint8_t* to, size_t n) {
        if (at > engine.size() || n > engine.size() - at) return false;
        std::memcpy(to, engine.data() + at, n);
        return true;
    });
    if (plain == 0) {
        error = "the engine is not an ELF executable";
        return false;
    }
    std::vector<PackWriterEntry> entries;
    const std::string saves = formats::kSaveFolder;
    for (auto& [name, bytes] : out) {
        // The engine reads these beside itself, never from its pack.
        if (name == formats::kEngineSettingsFile || name.compare(0, saves.size(), saves) == 0) {
            left_out.push_back(name);
            continue;
        }
        entries.push_back({name, std::move(bytes)});
    }
    out.clear();
    std::vector<uint8_t> pack;
    if (entries.empty() || !write_pack(entries, pack)) {
        error = entries.empty() ? "the game has no files" : "the pack cannot be written";
        return false;
    }
    uint64_t carried = preview.size() + kExeModulesHeaderSize;
    for (const CarriedModuleFile& m : modules) carried += kExeModuleRecordSize + m.name.size() + m.data.size();
    if (carried > UINT32_MAX / 2) {
        error = "the preview and the modules are too large to go before the pack";
        return false;
    }
    exe = write_packaged_executable(engine.first(size_t(plain)), pack, preview, modules);
    return true;
}

}  // namespace vantox::builder
