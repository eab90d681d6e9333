#pragma once
// An allocator that leaves new elements unset, so a buffer that is filled whole right after it
// grows (by a decoder, by zlib) pays for no fill before it.

#include <memory>
#include <new>
#include <utility>

namespace vantox {

template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace vantox
