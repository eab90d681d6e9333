// A packaged executable: the engine's own checks at process entry (the ELF size, the trailer),
// the pack appended behind it with loads of its entries, the modules it carries as the module
// loader finds them, and the screen saver's preview bitmap as the preview command line reads and
// decodes it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/carried_module.h"
#include "core/engine.h"
#include "files/pack.h"
#include "files/trailer.h"
#include "movies/movie_module.h"
#include "platform/qt/flash_module.h"
#include "fuzz_files.h"
#include "folder_game.h"
#include "platform/headless/headless_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    fuzzing::MemoryFolder folder;
    folder.executable.assign(data, data + size);
    folder.has_executable = true;
    HeadlessPlatform host;
    host.platform.files = &folder;
    Engine e(host.platform);
    e.core.paths.host_current_folder = "/dev/null/";
    init_descramble_tables(e.files);
    check_exe_trailer(e);
    for (const char* module : {kMovieModuleFile, kFlashModuleFile}) {
        auto read = [&](uint64_t at, uint8_t* out, size_t n) {
            if (at > size || n > size - at) return false;
            if (n) std::memcpy(out, data + at, n);  // an empty read may come with no buffer
            return true;
        };
        auto found = find_carried_module(size, read, module);
        if (found && (found->offset > size || found->size > size - found->offset)) __builtin_trap();
    }
    if (!e.files.packs_appended) return 0;
    if (build_pack_index(e) == 0) {
        uint64_t base = uint64_t(e.files.plain_exe_size) + e.files.appended_pack_offset;
        if (base <= size) fuzzing::load_pack_entries(e, {data + base, size - base});
    }
    if (e.files.screensaver_mode)
        handle_screensaver_args(e, {"vantox", "/p", "7"}, host.screensaver_preview,
                                [](std::string_view, std::string_view) {});
    return 0;
}
