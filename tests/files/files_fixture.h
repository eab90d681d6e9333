#pragma once
// A game folder in a fresh temporary directory, with an engine whose file service is the POSIX
// one rooted there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "builder/pack_writer.h"
#include "core/engine.h"
#include "files/pack.h"
#include "platform/platform.h"
#include "platform/posix/host_files_posix.h"

namespace vantox::testing {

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

inline std::vector<uint8_t> bytes_of(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class GameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "vantox-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        root_ = templ;
        reset_engine();
    }
    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // A fresh engine over the same folder (the executable path stays).
    void reset_engine(const std::string& exe = "/proc/self/exe") {
        engine_.reset();
        host_ = std::make_unique<PosixHostFiles>(root_.string(), exe);
        platform_.files = host_.get();
        engine_ = std::make_unique<Engine>(platform_);
        engine_->core.paths.host_current_folder = root_.string() + "/";  // info.txt goes here
        init_descramble_tables(engine_->files);
    }

    Engine& e() { return *engine_; }

    // Writes a file below the game folder; rel is a host path (UTF-8, '/').
    void write(const std::string& rel, const std::vector<uint8_t>& bytes) {
        std::filesystem::path p = root_ / std::filesystem::u8path(rel);
        std::filesystem::create_directories(p.parent_path());
        ASSERT_TRUE(builder::write_bytes_to_file(p.string(), bytes));
    }
    void write_pack(const std::string& rel, const std::vector<builder::PackWriterEntry>& entries,
                    uint32_t version = 450) {
        std::vector<uint8_t> pack;
        ASSERT_TRUE(builder::write_pack(entries, pack, nullptr, version));
        write(rel, pack);
    }

    // info.txt as UTF-8.
    std::string read_log() const {
        std::ifstream in(root_ / "info.txt", std::ios::binary);
        std::string sjis((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return sjis_to_utf8(sjis);
    }

    std::vector<int32_t> report_codes() const {
        std::vector<int32_t> codes;
        for (const ReportRecord& r : engine_->core.errors.reports) codes.push_back(r.code);
        return codes;
    }

    std::filesystem::path root_;
    Platform platform_;
    std::unique_ptr<PosixHostFiles> host_;
    std::unique_ptr<Engine> engine_;
};

inline builder::PackWriterEntry entry(std::string name, std::string_view data, bool compress = false) {
    builder::PackWriterEntry e;
    e.name = std::move(name);
    e.data = bytes_of(data);
    e.compress = compress;
    return e;
}

}  // namespace vantox::testing
