#pragma once
// Small changes of a window's image sent straight to the X server. Qt's own route paints into
// its shared-memory backing store, and before it paints a part the server may still be reading
// it waits for a round trip to the server: a moving sprite overlaps its last place every frame,
// so every frame waited, and cost a posted event besides. Large changes keep Qt's route, where
// the server reads shared memory rather than a socket.

#include <QImage>
#include <QRegion>
#include <cstdint>
#include <vector>

class QWidget;

namespace vantox {

class X11Put {
public:
    X11Put() = default;
    X11Put(const X11Put&) = delete;
    X11Put& operator=(const X11Put&) = delete;
    ~X11Put();

    // Sends the `changed` region of `image` (the widget's client image, at its origin) to the
    // widget's X window, but for what child widgets cover; false, having sent nothing, when it
    // cannot or should not go this way: another platform, a window not shown, another pixel
    // layout, a child widget the image may show through, or a region too large for a socket to
    // be the cheaper route.
    bool put(QWidget* w, const QImage& image, const QRegion& changed);
    // Whether anything went around Qt's backing store since the last call: the store's copy
    // of those parts is stale, so a repaint of the window must come from the image.
    bool take_bypassed() {
        bool b = bypassed_;
        bypassed_ = false;
        return b;
    }

private:
    bool ready(QWidget* w, const QImage& image);
    void release();

    void* connection_ = nullptr;  // xcb_connection_t
    uint32_t window_ = 0;
    uint32_t gc_ = 0;
    bool usable_ = false;
    bool bypassed_ = false;
    size_t max_request_bytes_ = 0;
    std::vector<uint8_t> rows_;
};

}  // namespace vantox
