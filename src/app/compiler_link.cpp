#include "app/compiler_link.h"

#include <atomic>
#include <cstring>

#include "app/entry.h"
#include "base/byte_reader.h"
#include "base/compiler_link_format.h"
#include "base/sjis.h"
#include "core/engine.h"
#include "core/errors.h"
#include "core/texts.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/shared_memory.h"

namespace vantox {

namespace {

constexpr uint32_t kPollMs = 10;

// The two flags are written by the other process while this one polls them.
uint32_t load_flag(SharedBlock& block, size_t offset) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block.data() + offset)).load(std::memory_order_acquire);
}
void store_flag(SharedBlock& block, size_t offset, uint32_t value) {
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block.data() + offset)).store(value, std::memory_order_release);
}
uint32_t read_u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void write_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

enum class Wait { Done, Ended, TimedOut };

// Polls until done() holds, the compiler ends, or the time allowed for the whole compile runs out.
template <typename Done>
Wait wait_for(Engine& e, ChildProcess& child, uint32_t started, Done done) {
    Clock& clock = *e.platform.clock;
    for (;;) {
        if (!child.running()) return Wait::Ended;
        if (done()) return Wait::Done;
        if (clock.now_ms() - started >= e.core.compiler_time_limit_ms) return Wait::TimedOut;
        clock.sleep_ms(kPollMs);
    }
}

int compiler_timed_out(Engine& e, ChildProcess& child) {
    child.kill();
    show_message_box(e, std::string(), texts::kCompilerTimeoutText, {int64_t((e.core.compiler_time_limit_ms + 999) / 1000)});
    return -1;
}

}  // namespace

bool read_compiler_files(std::span<const uint8_t> block, uint32_t count, std::vector<CompilerFile>& out) {
    out.clear();
    ByteReader r(block);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name_length = r.u32();
        if (!r.ok() || name_length < 2 || name_length > r.remaining()) return false;
        std::span<const uint8_t> name = r.bytes(name_length);
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(name.data(), 0, name.size()));
        if (nul != name.data() + name.size() - 1) return false;
        uint32_t size = r.u32();
        if (!r.ok() || size > r.remaining()) return false;
        std::span<const uint8_t> data = r.bytes(size);
        out.push_back({std::string(reinterpret_cast<const char*>(name.data()), name.size() - 1),
                       std::vector<uint8_t>(data.begin(), data.end())});
    }
    return true;
}

bool read_working_folder(std::span<const uint8_t> first_block, std::string& host_folder) {
    if (first_block.size() <= link::kFolderText) return false;
    std::span<const uint8_t> text = first_block.subspan(link::kFolderText);
    const void* nul = std::memchr(text.data(), 0, text.size());
    if (!nul || nul == text.data()) return false;
    host_folder.assign(reinterpret_cast<const char*>(text.data()), static_cast<const uint8_t*>(nul) - text.data());
    return true;
}

int run_script_compiler(Engine& e) {
    CoreState& c = e.core;
    HostFiles* files = e.platform.files;
    // Matched ignoring case, as every game file is.
    std::string compiler = files ? files->host_path_of(link::kCompilerPath) : std::string();
    if (compiler.empty()) {
        c.errors.error_dialog_title = "License Information";
        report_error(e, 100000, 1);
        return 1;
    }
    SharedMemory* memory = e.platform.shared_memory;
    std::unique_ptr<SharedBlock> first = memory ? memory->create(link::kFirstBlockName, link::kFirstBlockSize) : nullptr;
    if (!first) {
        show_message_box(e, std::string(), texts::kCompilerLinkText);
        return -1;
    }
    std::memset(first->data(), 0, first->size());
    write_u32(first->data() + link::kVersion, link::kProtocolVersion);
    // The engine's folder as the host spells it; a path too long for the block is left out (the
    // compiler starts in that folder anyway).
    const std::string& folder = c.paths.host_current_folder;
    if (folder.size() < link::kFirstBlockSize - link::kFolderText)
        std::memcpy(first->data() + link::kFolderText, folder.data(), folder.size());

    std::unique_ptr<ChildProcess> child = e.platform.process->start_child(compiler, {link::kCompilerArgument}, folder);
    if (!child) {
        first.reset();
        show_message_box(e, std::string(), texts::kCompilerStartText);
        return 1;
    }
    e.platform.clock->sleep_ms(kPollMs);
    init_globals(e);  // while the compiler works

    const uint32_t started = e.platform.clock->now_ms();
    Wait w = wait_for(e, *child, started, [&] { return load_flag(*first, link::kCompilerDone) == 1; });
    if (w == Wait::TimedOut) return compiler_timed_out(e, *child);
    // Ended without handing anything over: its own messages said why.
    if (w == Wait::Ended) return 1;

    const uint32_t count = read_u32(first->data() + link::kFileCount);
    const uint32_t size = read_u32(first->data() + link::kSecondBlockSize);
    std::unique_ptr<SharedBlock> second = memory->create(link::kSecondBlockName, size ? size : link::kEmptySecondBlockSize);
    if (!second) {
        child->kill();
        show_message_box(e, std::string(), texts::kCompilerLinkText);
        return -1;
    }
    std::memset(second->data(), 0, second->size());
    store_flag(*first, link::kEngineReady, 1);
    if (wait_for(e, *child, started, [] { return false; }) == Wait::TimedOut) return compiler_timed_out(e, *child);
    child.reset();

    std::vector<CompilerFile> compiled;
    const int8_t result = int8_t(first->data()[link::kResult]);
    std::string working;
    if (result != 1) return 1;
    if ((count > 0 && size > 0 && !read_compiler_files({second->data(), second->size()}, count, compiled)) ||
        !read_working_folder({first->data(), first->size()}, working)) {
        show_message_box(e, std::string(), texts::kCompilerDataBrokenText);
        return -1;
    }
    if (working.back() != '/') working.push_back('/');
    if (!e.platform.process->change_directory(working)) {
        show_message_box(e, std::string(), texts::kCompilerLinkText);
        return -1;
    }
    c.paths.host_current_folder = working;
    c.paths.working_folder = game_folder_path(working);
    e.files.compiler_files = std::move(compiled);
    return 0;
}

}  // namespace vantox
