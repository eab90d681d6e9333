#pragma once
// A rectangle of 64-bit edges, left/top inclusive and right/bottom exclusive. Empty when either
// extent is zero or negative; operations treat every empty rectangle alike.
#include <algorithm>
#include <cstdint>

namespace vantox {

struct Rect64 {
    int64_t left = 0, top = 0, right = 0, bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    int64_t width() const { return right - left; }
    int64_t height() const { return bottom - top; }
    bool operator==(const Rect64&) const = default;
};

inline Rect64 intersect(const Rect64& a, const Rect64& b) {
    Rect64 r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
    return r.empty() ? Rect64{} : r;
}

inline Rect64 unite(const Rect64& a, const Rect64& b) {
    if (a.empty()) return b.empty() ? Rect64{} : b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// A rectangle whose right and bottom edges are inside it too: the dirty rectangles of layers.
// It has no emptiness test or union of its own: the dirty rules keep their own empty value and
// growth (kEmptyDirtyRect, grow_dirty_rect), and Rect64's helpers would misread its edges.
struct InclusiveRect64 {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const InclusiveRect64&) const = default;
};

}  // namespace vantox
