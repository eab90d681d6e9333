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

// Polls until done() holds, the compiler ends, or limit_ms from started runs out.
template <typename Done>
Wait wait_for(Engine& e, ChildProcess& child, uint32_t started, uint32_t limit_ms, Done done) {
    Clock& clock = *e.platform.clock;
    for (;;) {
        if (!child.running()) return Wait::Ended;
        if (done()) return Wait::Done;
        if (clock.now_ms() - started >= limit_ms) return Wait::TimedOut;
        clock.sleep_ms(kPollMs);
    }
}

// Ends the compiler, says why the start stops and makes the process end with a failure: a game
// maker started the game and must see what went wrong.
int link_failed(Engine& e, ChildProcess* child, int result, std::string_view format,
                std::initializer_list<FormatArg> args = {}) {
    if (child) child->kill();
    e.app.failure_exit_code = 1;
    show_message_box(e, std::string(), format, args);
    return result;
}

// A compile the compiler reported as failed. Its message, when it left one, is where the
// working folder would be; what the engine wrote there is no message.
int compile_failed(Engine& e, SharedBlock& first, const std::string& engine_folder) {
    std::string message;
    if (!read_working_folder({first.data(), first.size()}, message) || message == engine_folder)
        return link_failed(e, nullptr, 1, texts::kCompilerFailedText);
    const std::string text = utf8_to_sjis(message);
    return link_failed(e, nullptr, 1, texts::kCompilerErrorText, {text});
}

int compiler_ended(Engine& e, const ChildProcess& child) {
    ChildEnd end = child.end();
    if (end.signal != 0) return link_failed(e, nullptr, 1, texts::kCompilerSignalText, {end.signal});
    return link_failed(e, nullptr, 1, texts::kCompilerEndedText, {end.exit_code});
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
    const AppState& a = e.app;
    HostFiles* files = e.platform.files;
    // Matched ignoring case, as every game file is.
    std::string compiler = files ? files->host_path_of(link::kCompilerPath) : std::string();
    if (compiler.empty()) {
        c.errors.error_dialog_title = "License Information";
        report_error(e, kErrLicenceNotice, 1);
        return 1;
    }
    SharedMemory* memory = e.platform.shared_memory;
    std::unique_ptr<SharedBlock> first = memory ? memory->create(link::kFirstBlockName, link::kFirstBlockSize) : nullptr;
    if (!first) return link_failed(e, nullptr, -1, texts::kCompilerLinkText);
    std::memset(first->data(), 0, first->size());
    write_u32(first->data() + link::kVersion, link::kProtocolVersion);
    // The engine's folder as the host spells it; a path too long for the block is left out (the
    // compiler starts in that folder anyway).
    const std::string folder = c.paths.host_current_folder;
    if (folder.size() < link::kFirstBlockSize - link::kFolderText)
        std::memcpy(first->data() + link::kFolderText, folder.data(), folder.size());

    std::unique_ptr<ChildProcess> child = e.platform.process->start_child(compiler, {link::kCompilerArgument}, folder);
    if (!child) {
        first.reset();
        return link_failed(e, nullptr, 1, texts::kCompilerStartText);
    }
    Clock& clock = *e.platform.clock;
    clock.sleep_ms(kPollMs);
    init_globals(e);  // while the compiler works

    auto compiler_done = [&] { return load_flag(*first, link::kCompilerDone) == 1; };
    auto reported_failure = [&] { return int8_t(first->data()[link::kResult]) != 1; };
    Wait w = wait_for(e, *child, clock.now_ms(), a.compiler_time_limit_ms, compiler_done);
    if (w == Wait::TimedOut)
        return link_failed(e, child.get(), -1, texts::kCompilerTimeoutText,
                           {int64_t((a.compiler_time_limit_ms + 999) / 1000)});
    if (w == Wait::Ended) {
        // A compiler that gave its result and did not wait for the engine still said why.
        if (compiler_done() && reported_failure()) return compile_failed(e, *first, folder);
        return compiler_ended(e, *child);
    }

    const uint32_t count = read_u32(first->data() + link::kFileCount);
    const uint32_t size = read_u32(first->data() + link::kSecondBlockSize);
    const size_t block_size = size ? size : link::kEmptySecondBlockSize;
    // Checked before anything is made or read: a claim the block cannot hold, or one larger than
    // the shared memory can give, fails now rather than after the memory has been touched.
    if (count > 0 && size > 0 && uint64_t(count) * link::kSmallestFileRecord > size)
        return link_failed(e, child.get(), -1, texts::kCompilerDataBrokenText);
    const uint64_t room = memory->capacity();
    if (block_size > room)
        return link_failed(e, child.get(), -1, texts::kCompilerBlockTooLargeText,
                           {int64_t(block_size), int64_t(room)});
    // Made zero-filled: the clearing the compiler expects, without touching every page.
    std::unique_ptr<SharedBlock> second = memory->create(link::kSecondBlockName, block_size);
    if (!second) return link_failed(e, child.get(), -1, texts::kCompilerLinkText);
    store_flag(*first, link::kEngineReady, 1);
    // Filling the block is a copy: a compiler that does not end soon after has hung.
    if (wait_for(e, *child, clock.now_ms(), a.compiler_grace_ms, [] { return false; }) == Wait::TimedOut)
        return link_failed(e, child.get(), -1, texts::kCompilerNoExitText, {int64_t((a.compiler_grace_ms + 999) / 1000)});
    child.reset();

    if (reported_failure()) return compile_failed(e, *first, folder);
    std::vector<CompilerFile> compiled;
    std::string working;
    if ((count > 0 && size > 0 && !read_compiler_files({second->data(), second->size()}, count, compiled)) ||
        !read_working_folder({first->data(), first->size()}, working))
        return link_failed(e, nullptr, -1, texts::kCompilerDataBrokenText);
    if (working.back() != '/') working.push_back('/');
    if (!e.platform.process->change_directory(working)) return link_failed(e, nullptr, -1, texts::kCompilerLinkText);
    c.paths.host_current_folder = working;
    c.paths.working_folder = game_folder_path(working);
    e.files.compiler_files = std::move(compiled);
    return 0;
}

}  // namespace vantox
