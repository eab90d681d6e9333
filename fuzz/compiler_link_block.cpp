// The compiled files the script compiler hands over in development mode: the file count (the
// first four bytes of the input, as the first block announces it) and the second block's bytes.
// The tail of the input is also read as the first block's working-folder text.
#include <cstdint>
#include <string>
#include <vector>

#include "app/compiler_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantox;
    if (size < 4) return 0;
    uint32_t count = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    std::vector<CompilerFile> files;
    read_compiler_files({data + 4, size - 4}, count, files);
    std::string folder;
    read_working_folder({data, size}, folder);
    return 0;
}
