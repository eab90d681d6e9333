// Development mode's whole hand-over as the engine runs it, against a compiler that writes the
// input into the shared blocks: start, the first block's flags, result, file count, block size
// and folder text, the second block, the compiler ending early, late or never, a block that
// cannot be made and one larger than the memory's room. The engine either takes the files or
// stops with a message, and no block is left behind.
//
// Input: [how u8][result i8][count u32][size u32][room u8][folder length u8][folder][second block]
// how: bit 0 the compiler is there, bit 1 it starts, bits 2-3 when it ends (before it is done,
// once done, once the second block is filled, never), bit 4 it ends by a signal, bit 5 it never
// says it is done, bit 6 the second block cannot be made.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/compiler_link.h"
#include "app/hooks.h"
#include "base/byte_reader.h"
#include "base/compiler_link_format.h"
#include "core/engine.h"
#include "fuzz_files.h"
#include "platform/headless/headless_platform.h"

namespace {

using namespace vantox;

class Block final : public SharedBlock {
public:
    Block(size_t size, int& live) : bytes_(size), live_(live) { ++live_; }
    ~Block() override { --live_; }
    uint8_t* data() override { return bytes_.data(); }
    size_t size() const override { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    int& live_;
};

// The blocks the engine makes, seen by the compiler below through `first` and `second`.
class Memory final : public SharedMemory {
public:
    std::unique_ptr<SharedBlock> create(std::string_view name, size_t size) override {
        bool is_second = name == link::kSecondBlockName;
        if (size == 0 || size > room || (is_second && fail_second)) return nullptr;
        auto b = std::make_unique<Block>(size, live);
        (is_second ? second : first) = b.get();
        return b;
    }
    uint64_t capacity() override { return room; }

    uint64_t room = 0;
    bool fail_second = false;
    int live = 0;
    SharedBlock* first = nullptr;
    SharedBlock* second = nullptr;
};

struct Script {
    uint8_t how = 0;
    int8_t result = 1;
    uint32_t count = 0, size = 0;
    std::string folder;
    std::span<const uint8_t> files;
};

// The compiler: it answers each poll of the engine by doing its next step.
class Compiler final : public ChildProcess {
public:
    Compiler(Memory& memory, const Script& script) : memory_(memory), s_(script) {}
    bool running() override {
        if (ended_) return false;
        SharedBlock* first = memory_.first;
        int end_at = (s_.how >> 2) & 3;
        if (step_ == 0) {
            step_ = 1;
            if (end_at == 0) return end();
            uint8_t* p = first->data();
            p[link::kResult] = uint8_t(s_.result);
            put(p + link::kFileCount, s_.count);
            put(p + link::kSecondBlockSize, s_.size);
            size_t room = first->size() - link::kFolderText;
            std::memset(p + link::kFolderText, 0, room);
            std::memcpy(p + link::kFolderText, s_.folder.data(), std::min(room, s_.folder.size()));
            if (!(s_.how & 0x20)) put(p + link::kCompilerDone, 1);
            if (end_at == 1) return end();
            return true;
        }
        if (step_ == 1 && get(first->data() + link::kEngineReady) == 1) {
            step_ = 2;
            SharedBlock* second = memory_.second;
            std::memcpy(second->data(), s_.files.data(), std::min(second->size(), s_.files.size()));
            if (end_at == 2) return end();
        }
        return true;
    }
    void kill() override { ended_ = true; }
    ChildEnd end() const override { return {int(s_.result), (s_.how & 0x10) ? 9 : 0}; }

private:
    bool end() {
        ended_ = true;
        return false;
    }
    static void put(uint8_t* p, uint32_t v) {
        for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
    }
    static uint32_t get(const uint8_t* p) { return get_u32(p); }

    Memory& memory_;
    const Script& s_;
    int step_ = 0;
    bool ended_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader r(data, size);
    Script s;
    s.how = r.u8();
    s.result = int8_t(r.u8());
    s.count = r.u32();
    s.size = r.u32() % (uint32_t(1) << 20);  // the room below decides about larger blocks
    uint8_t room = r.u8();
    uint8_t folder_length = r.u8();
    if (!r.ok()) return 0;
    size_t n = std::min<size_t>(folder_length, r.remaining());
    s.folder.assign(reinterpret_cast<const char*>(data + r.pos()), n);
    s.files = std::span<const uint8_t>(data + r.pos() + n, size - r.pos() - n);

    HeadlessPlatform host;
    fuzzing::MemoryFolder folder;
    if (s.how & 1) folder.files.push_back({"system\\zevid\\zevid", {0x7F, 'E', 'L', 'F'}});
    Memory memory;
    memory.room = room < 0x80 ? (uint64_t(1) << 21) : uint64_t(room) << 8;
    memory.fail_second = s.how & 0x40;
    host.platform.files = &folder;
    host.platform.shared_memory = &memory;
    host.process.child_starter = [&](const std::string&, const std::vector<std::string>&, const std::string&) {
        return (s.how & 2) ? std::make_unique<Compiler>(memory, s) : nullptr;
    };
    {
        auto engine = std::make_unique<Engine>(host.platform);
        install_engine_hooks(*engine);
        Engine& e = *engine;
        e.core.paths.host_current_folder = "/dev/null/";  // log lines go nowhere
        e.app.compiler_time_limit_ms = 300;
        e.app.compiler_grace_ms = 100;
        int rc = run_script_compiler(e);
        if (rc == 0 && (e.core.paths.host_current_folder.empty() || e.core.paths.host_current_folder.back() != '/'))
            __builtin_trap();
        if (rc != 0 && !e.files.compiler_files.empty()) __builtin_trap();
    }
    if (memory.live != 0) __builtin_trap();
    return 0;
}
