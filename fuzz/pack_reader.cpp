// The pack index and entry reader over one pack in memory: registration, the index build,
// lookups and loads (check, repair, inflate) of every entry the index names.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/engine.h"
#include "files/loader.h"
#include "files/pack.h"
#include "platform/host_files.h"
#include "platform/platform.h"

namespace {

using namespace vantox;

// A game folder holding one pack, data.vpf.
class OnePackFolder final : public HostFiles {
public:
    OnePackFolder(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    std::unique_ptr<HostFile> open_read(std::string_view path) override {
        if (path != ".\\data.vpf") return nullptr;
        return std::make_unique<MemoryHostFile>(std::span<const uint8_t>(data_, size_));
    }
    std::unique_ptr<HostFile> open_executable() override { return nullptr; }
    bool list_folder(std::string_view path, std::vector<HostFolderEntry>& out) override {
        out.clear();
        if (path != ".") return false;
        out.push_back({"data.vpf", false});
        return true;
    }
    void forget_listings() override {}

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OnePackFolder folder(data, size);
    Platform platform;
    platform.files = &folder;
    Engine e(platform);
    e.core.paths.host_current_folder = "/dev/null/";  // repair log lines go nowhere
    init_descramble_tables(e.files);
    if (build_pack_index(e) != 0 || e.files.pack_count != 1) return 0;
    // The names come from the index itself, so every entry is looked up and loaded.
    if (size < 16) return 0;
    uint32_t index_size = uint32_t(data[12]) | uint32_t(data[13]) << 8 | uint32_t(data[14]) << 16 | uint32_t(data[15]) << 24;
    std::vector<PackIndexEntry> entries;
    if (!read_pack_index(e.files, {data + 32, index_size}, e.files.pack_entry_counts[0], entries)) return 0;
    size_t loads = 0;
    for (const PackIndexEntry& entry : entries) {
        if (++loads > 64) break;
        FileLoadRecord record;
        if (load_file(e, record, entry.name, 1, 1) == 0 && record.size != record.data.size()) __builtin_trap();
    }
    return 0;
}
