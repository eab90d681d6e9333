#pragma once
// Doubles of host files and packs for the files tests, and their fixture on the test harness.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "builder/pack_writer.h"
#include "core/engine.h"
#include "files/pack.h"
#include "platform/platform.h"
#include "platform/posix/host_files_posix.h"
#include "support/test_game.h"

namespace vantox::test {

// A host file held in memory; counts the reads made of it.
class MemoryFile final : public HostFile {
public:
    explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), file_(bytes_) {}
    uint64_t size() const override { return file_.size(); }
    int64_t read_at(uint64_t pos, void* buf, size_t n) override {
        ++reads;
        return file_.read_at(pos, buf, n);
    }
    int reads = 0;

private:
    std::vector<uint8_t> bytes_;
    MemoryHostFile file_;
};

inline PackFile memory_pack(std::vector<uint8_t> bytes) {
    PackFile pack;
    pack.size = bytes.size();
    pack.file = std::make_unique<MemoryFile>(std::move(bytes));
    return pack;
}

// A files test on a TestGame: short names for the game folder and the engine over it.
class GameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::path(game.folder()).parent_path();
        reset_engine();
    }

    // A fresh engine over the same folder, its executable at the host path given.
    void reset_engine(const std::string& exe = "/proc/self/exe") {
        game.reset_engine(exe);
        init_descramble_tables(e().files);
    }

    Engine& e() { return game.engine(); }

    // Writes a file below the game folder; rel is a host path (UTF-8, '/').
    void write(const std::string& rel, const std::vector<uint8_t>& bytes) { game.write_host_file(rel, bytes); }
    void write_pack(const std::string& rel, const std::vector<builder::PackWriterEntry>& entries,
                    uint32_t version = 450) {
        game.write_pack(rel, entries, version);
    }

    // info.txt as UTF-8.
    std::string read_log() const { return sjis_to_utf8(game.read_log()); }
    std::vector<int32_t> report_codes() const { return game.report_codes(); }

    TestGame game;
    std::filesystem::path root_;
};

inline builder::PackWriterEntry entry(std::string name, std::string_view data, bool compress = false) {
    builder::PackWriterEntry e;
    e.name = std::move(name);
    e.data = bytes_of(data);
    e.compress = compress;
    return e;
}

}  // namespace vantox::test
