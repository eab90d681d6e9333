#pragma once
// A block of bytes that starts zeroed without being written. A large block comes from the
// system as fresh pages, which are zero already: calloc hands them over untouched, so pages
// that nobody writes cost nothing, where a vector's fill would touch every one (milliseconds
// for a frame-sized buffer on a virtual machine).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vantox {

class ZeroedBlock {
public:
    // A new zeroed block of size bytes in place of the old one; false, with the block empty,
    // when it cannot be had.
    bool allocate(size_t size) {
        data_.reset(static_cast<uint8_t*>(std::calloc(size > 0 ? size : 1, 1)));
        size_ = data_ ? size : 0;
        return data_ != nullptr;
    }
    void clear() {
        data_.reset();
        size_ = 0;
    }
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data_;
    size_t size_ = 0;
};

}  // namespace vantox
