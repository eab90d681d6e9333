// The executable's size from its ELF headers, the trailer behind it and the preview bitmap.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "files/trailer.h"
#include "platform/host_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantox::MemoryHostFile exe({data, size});
    uint64_t plain = vantox::elf_plain_size(exe);
    vantox::ExeTrailerInfo info = vantox::read_exe_trailer(exe, plain);
    if (info.present && info.preview_size != 0 && plain + 16 <= size) {
        size_t n = size_t(std::min<uint64_t>(info.preview_size, size - plain - 16));
        vantox::decode_preview_bitmap({data + plain + 16, n});
    }
    vantox::decode_preview_bitmap({data, size});
    return 0;
}
