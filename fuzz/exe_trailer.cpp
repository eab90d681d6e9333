// The executable's size from its ELF headers, the trailer behind it and the preview bitmap.
#include <cstdint>
#include <cstring>

#include "files/trailer.h"
#include "platform/host_files.h"

namespace {

class MemoryFile final : public vantox::HostFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    int64_t read_at(uint64_t pos, void* buf, size_t n) override {
        if (pos >= size_) return 0;
        size_t k = n < size_ - pos ? n : size_t(size_ - pos);
        if (k) std::memcpy(buf, data_ + pos, k);
        return int64_t(k);
    }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryFile exe(data, size);
    uint64_t plain = vantox::elf_plain_size(exe);
    vantox::ExeTrailerInfo info = vantox::read_exe_trailer(exe, plain);
    if (info.present && info.preview_size != 0 && plain + 16 <= size) {
        size_t n = size_t(std::min<uint64_t>(info.preview_size, size - plain - 16));
        vantox::decode_preview_bitmap({data + plain + 16, n});
    }
    vantox::decode_preview_bitmap({data, size});
    return 0;
}
