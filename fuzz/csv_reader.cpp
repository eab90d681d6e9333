// CSV data of any content: the scan ends, every element is a cut piece of the data (or the
// row-end element) within the item limit and without a NUL, and the count matches.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "system/csv_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t seen = 0;
    const char* begin = reinterpret_cast<const char*>(data);
    uint64_t n = vantox::scan_csv({data, size}, [&](std::string_view s) {
        ++seen;
        if (s.size() > vantox::kCsvItemMax || std::memchr(s.data(), 0, s.size())) __builtin_trap();
        bool inside = s.data() >= begin && s.data() + s.size() <= begin + size;
        if (!inside && s != vantox::kCsvRowEnd) __builtin_trap();
        return true;
    });
    if (n != seen || n > uint64_t(size) + 1) __builtin_trap();
    // A receiver that stops at once is asked once at most.
    uint64_t first = vantox::scan_csv({data, size}, [](std::string_view) { return false; });
    if (first > 1) __builtin_trap();
    return 0;
}
