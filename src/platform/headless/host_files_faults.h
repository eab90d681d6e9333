#pragma once
// A HostFiles that passes every call to another one, except that a test can make the writes of
// save data fail with an error number of its choice (a full disk, a folder gone, no permission),
// make reads fail after a number of them, make files claim a size they do not have, and count
// what was asked.

#include "platform/host_files.h"

namespace vantox {

class FaultyHostFiles final : public HostFiles {
public:
    explicit FaultyHostFiles(HostFiles& inner) : inner_(inner) {}

    using HostFiles::open_read;

    std::unique_ptr<HostFile> open_read(std::string_view host_folder, std::string_view game_path) override {
        std::unique_ptr<HostFile> file = inner_.open_read(host_folder, game_path);
        uint64_t claim = game_path == claimed_path ? claimed_size : 0;
        if (file && (reads_before_error >= 0 || claim))
            return std::make_unique<FailingReads>(std::move(file), reads_before_error, claim);
        return file;
    }
    std::unique_ptr<HostWriteFile> open_write(std::string_view host_folder, std::string_view game_path,
                                              HostWriteMode mode) override {
        return inner_.open_write(host_folder, game_path, mode);
    }
    bool remove_file(std::string_view host_folder, std::string_view game_path) override {
        return inner_.remove_file(host_folder, game_path);
    }
    std::unique_ptr<HostFile> open_executable() override { return inner_.open_executable(); }
    bool list_folder(std::string_view game_path, std::vector<HostFolderEntry>& out) override {
        return inner_.list_folder(game_path, out);
    }
    void forget_listings() override { inner_.forget_listings(); }
    bool leaves_folder(std::string_view host_folder, std::string_view game_path) override {
        return inner_.leaves_folder(host_folder, game_path);
    }
    int make_folder(const std::string& base, std::string_view game_path) override {
        ++make_folder_calls;
        return make_folder_error ? make_folder_error : inner_.make_folder(base, game_path);
    }
    using HostFiles::replace_file;
    int replace_file(const std::string& base, std::string_view game_path, std::span<const FilePiece> pieces,
                     bool create_only) override {
        ++replace_calls;
        return replace_error ? replace_error : inner_.replace_file(base, game_path, pieces, create_only);
    }

    int make_folder_error = 0;  // non-zero: make_folder fails with it
    int reads_before_error = -1;  // >= 0: files opened from now on read that many times, then fail
    int replace_error = 0;      // non-zero: replace_file fails with it, the file untouched
    uint64_t claimed_size = 0;  // non-zero: the file of claimed_path says it is this large
    std::string claimed_path;
    int make_folder_calls = 0, replace_calls = 0;

private:
    class FailingReads final : public HostFile {
    public:
        FailingReads(std::unique_ptr<HostFile> inner, int reads, uint64_t size)
            : inner_(std::move(inner)), reads_(reads), size_(size) {}
        uint64_t size() const override { return size_ ? size_ : inner_->size(); }
        int64_t read_at(uint64_t pos, void* buf, size_t n) override {
            return reads_ < 0 || reads_-- > 0 ? inner_->read_at(pos, buf, n) : -1;
        }

    private:
        std::unique_ptr<HostFile> inner_;
        int reads_;
        uint64_t size_;
    };

    HostFiles& inner_;
};

}  // namespace vantox
