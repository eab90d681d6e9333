#pragma once
// Small changes of a window's image sent straight to the X server. Qt's own route paints into
// its shared-memory backing store, and before it paints a part the server may still be reading
// it waits for a round trip to the server: a moving sprite overlaps its last place every frame,
// so every frame waited, and cost a posted event besides. The rows go through memory shared
// with the server where it can read it, else over the socket; large changes keep Qt's route.

#include <QImage>
#include <QRegion>
#include <cstdint>
#include <vector>

class QWidget;

namespace vantox {

class X11Put {
public:
    // `shared_memory` false keeps to the socket even where the server could read shared memory.
    explicit X11Put(bool shared_memory = true) : shared_memory_(shared_memory) {}
    X11Put(const X11Put&) = delete;
    X11Put& operator=(const X11Put&) = delete;
    ~X11Put();

    // Sends the `changed` region of `image` (the widget's client image, shown at `at` in the
    // widget) to the widget's X window, but for what child widgets cover; false, having sent
    // nothing, when it cannot or should not go this way: another platform, a window not shown,
    // another pixel layout, a child widget the image may show through, or a region too large
    // for this route to be the cheaper one.
    bool put(QWidget* w, const QImage& image, const QRegion& changed, QPoint at = {});
    // Whether anything went around Qt's backing store since the last call: the store's copy
    // of those parts is stale, so a repaint of the window must come from the image.
    bool take_bypassed() {
        bool b = bypassed_;
        bypassed_ = false;
        return b;
    }
    // Whether images go through memory shared with the server.
    bool sharing_memory() const { return ring_ != nullptr; }

private:
    bool ready(QWidget* w, const QImage& image);
    void release();
    // false, the route staying on the socket, where the server cannot share memory.
    bool open_ring(size_t half_bytes);
    void close_ring();
    // Room for `bytes` in the ring, at `offset`; the server has read what it held before.
    uint8_t* take_room(size_t bytes, uint32_t& offset);
    void put_by_socket(const QImage& image, const QRect& r, QPoint at);

    bool shared_memory_;
    bool looked_up_ = false;
    void* app_connection_ = nullptr;  // xcb_connection_t, or none off X11
    void* connection_ = nullptr;      // the one the window and the ring below belong to
    uint32_t window_ = 0;
    uint32_t gc_ = 0;
    bool usable_ = false;
    bool bypassed_ = false;
    size_t max_request_bytes_ = 0;
    std::vector<uint8_t> rows_;

    // A segment shared with the server, filled as a ring of two halves. Before rows go over a
    // half again, the answer to a request sent after its last image proves the server has
    // read them: it answers in order.
    uint32_t segment_ = 0;
    uint8_t* ring_ = nullptr;
    size_t half_bytes_ = 0;
    bool ring_refused_ = false;  // by this window's server
    int half_ = 0;
    size_t used_ = 0;
    uint32_t fence_[2] = {0, 0};
    bool fenced_[2] = {false, false};
};

}  // namespace vantox
