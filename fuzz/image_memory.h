#pragma once
// Out of memory in the image decoders: a target that includes this (in its one source file; it
// replaces the global operator new and delete, on malloc and free so that ASan still sees every
// block) decodes each image that decodes a second time with the allocation of its pixels
// failing, as on a machine out of memory. The decoder must then return kErrOutOfMemory and
// leave no pixels, and the image's size where the pixels were the failed allocation.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "graphics/image_decode.h"

namespace vantox::fuzzing {

// operator new throws std::bad_alloc for a request of exactly this many bytes (0: never).
inline size_t failing_allocation_size = 0;

inline void* allocate_or_throw(std::size_t n) {
    if (n != 0 && n == failing_allocation_size) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// Decodes again with the pixel buffer of `decoded` refused. decode(DecodedImage&) gives the code.
// keeps_size: the decoder leaves the size on this failure (not when an allocation before the
// pixels failed, as a GIF frame's indices of the same size may).
template <class Decode>
void check_out_of_memory(const DecodedImage& decoded, Decode&& decode, bool keeps_size = true) {
    if (decoded.pixels.empty()) return;
    DecodedImage again;
    failing_allocation_size = decoded.pixels.size() * sizeof(uint32_t);
    int rc = decode(again);
    failing_allocation_size = 0;
    if (rc != kErrOutOfMemory || !again.pixels.empty()) __builtin_trap();
    if (keeps_size && (again.width != decoded.width || again.height != decoded.height)) __builtin_trap();
}

}  // namespace vantox::fuzzing

void* operator new(std::size_t n) { return vantox::fuzzing::allocate_or_throw(n); }
void* operator new[](std::size_t n) { return vantox::fuzzing::allocate_or_throw(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return vantox::fuzzing::allocate_or_throw(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
