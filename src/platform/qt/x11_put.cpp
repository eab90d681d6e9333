#include "platform/qt/x11_put.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vantox {

namespace {

xcb_connection_t* x11_connection() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Whether the server takes the image's rows as they are: 24-bit true colour stored in 32-bit
// pixels, blue in the lowest byte, rows padded to 32 bits.
bool takes_rgb32(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    bool ok = attributes && geometry && geometry->depth == 24;
    xcb_visualid_t visual = attributes ? attributes->visual : 0;
    free(attributes);
    free(geometry);
    if (!ok) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool layout = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24) layout = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!layout) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000 &&
                           v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
    return false;
}

// Whether the server takes a segment of memory as a descriptor (the extension's version 1.2).
bool takes_shared_fd(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present) return false;
    xcb_shm_query_version_reply_t* v = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    bool ok = v && (v->major_version > 1 || (v->major_version == 1 && v->minor_version >= 2));
    free(v);
    return ok;
}

// Takes from `region` what the window's child widgets (a menu bar) cover: the server would
// draw it under them. false when a child might let the image show through.
bool leave_out_children(const QWidget* w, QRegion& region, QPoint at) {
    for (const QObject* o : w->children()) {
        if (!o->isWidgetType()) continue;
        auto* child = static_cast<const QWidget*>(o);
        // A dialog owned by the window is a window of its own, stacked by the server.
        if (!child->isVisible() || child->isWindow()) continue;
        bool opaque = child->inherits("QMenuBar") || child->autoFillBackground() ||
                      child->testAttribute(Qt::WA_OpaquePaintEvent);
        if (!opaque) return false;
        region -= child->geometry().translated(-at);
    }
    return true;
}

int64_t area(const QRegion& region) {
    int64_t a = 0;
    for (const QRect& r : region) a += int64_t(r.width()) * r.height();
    return a;
}

}  // namespace

X11Put::~X11Put() { release(); }

void X11Put::release() {
    close_ring();
    // The connection goes with the application; a window's context goes with its connection.
    if (gc_ && connection_ && x11_connection() == connection_)
        xcb_free_gc(static_cast<xcb_connection_t*>(connection_), gc_);
    connection_ = nullptr;
    window_ = gc_ = 0;
    usable_ = false;
    ring_refused_ = false;
}

bool X11Put::open_ring(size_t half_bytes) {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (!shared_memory_ || !takes_shared_fd(c)) return false;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    half_bytes = (half_bytes + page - 1) / page * page;
    int fd = memfd_create("vantox-frame", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* map = MAP_FAILED;
    if (ftruncate(fd, off_t(2 * half_bytes)) == 0)
        map = mmap(nullptr, 2 * half_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return false;
    }
    uint32_t segment = xcb_generate_id(c);
    // The library closes the descriptor once it is sent; the mapping stays.
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_fd_checked(c, segment, fd, 1));
    if (error) {
        free(error);
        munmap(map, 2 * half_bytes);
        return false;
    }
    segment_ = segment;
    ring_ = static_cast<uint8_t*>(map);
    half_bytes_ = half_bytes;
    half_ = 0;
    used_ = 0;
    return true;
}

void X11Put::close_ring() {
    if (!ring_) return;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (c && x11_connection() == c) {
        for (int h = 0; h < 2; ++h)
            if (fenced_[h]) xcb_discard_reply(c, fence_[h]);
        // The server keeps its own mapping until the detach, which it takes after every image.
        xcb_shm_detach(c, segment_);
        xcb_flush(c);
    }
    munmap(ring_, 2 * half_bytes_);
    ring_ = nullptr;
    segment_ = 0;
    half_bytes_ = used_ = 0;
    fenced_[0] = fenced_[1] = false;
}

uint8_t* X11Put::take_room(size_t bytes, uint32_t& offset) {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (used_ + bytes > half_bytes_) {
        // A fence after this half's last image; the other half's must be answered before rows
        // go over it. It was sent a whole half ago, so its answer has mostly come already.
        fence_[half_] = xcb_get_input_focus(c).sequence;
        fenced_[half_] = true;
        half_ ^= 1;
        used_ = 0;
        if (fenced_[half_]) {
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus_cookie_t{fence_[half_]}, nullptr));
            fenced_[half_] = false;
        }
    }
    offset = uint32_t(size_t(half_) * half_bytes_ + used_);
    used_ += (bytes + 63) & ~size_t(63);
    return ring_ + offset;
}

bool X11Put::ready(QWidget* w, const QImage& image) {
    if (!w->isVisible() || !w->testAttribute(Qt::WA_WState_Created) || !w->testAttribute(Qt::WA_Mapped) ||
        w->isMinimized() || w->devicePixelRatioF() != 1.0)
        return false;
    // The protocol's coordinates are 16-bit.
    if (image.format() != QImage::Format_RGB32 || image.bytesPerLine() != qsizetype(image.width()) * 4 ||
        image.width() > 32767 || image.height() > 32767)
        return false;
    // The application outlives its windows, and with them this: its connection is looked up
    // once, not each frame.
    if (!looked_up_) {
        app_connection_ = x11_connection();
        looked_up_ = true;
    }
    auto* c = static_cast<xcb_connection_t*>(app_connection_);
    if (!c) return false;
    // Qt makes the native window again when some of its flags change.
    auto window = xcb_window_t(w->winId());
    if (c != connection_ || window != window_) {
        release();
        connection_ = c;
        window_ = window;
        usable_ = takes_rgb32(c, window);
        if (!usable_) return false;
        gc_ = xcb_generate_id(c);
        uint32_t no_exposures = 0;
        xcb_create_gc(c, gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
        // Bands of rows well under what one request may carry keep the socket streaming.
        constexpr size_t kBandBytes = 256 * 1024, kHeaderBytes = 24;
        max_request_bytes_ =
            std::min(size_t(xcb_get_maximum_request_length(c)) * 4 - kHeaderBytes, kBandBytes);
    }
    if (!usable_) return false;
    // A half holds any change this route takes (under a quarter of the image), and enough of a
    // sprite's frames that the fences are rare. A window grown since needs a larger ring.
    constexpr size_t kMinHalfBytes = 512 * 1024;
    size_t half = std::max(size_t(image.sizeInBytes()) / 4, kMinHalfBytes);
    // A server that cannot share memory is asked once per window, not each frame.
    if (shared_memory_ && !ring_refused_ && half > half_bytes_) {
        close_ring();
        ring_refused_ = !open_ring(half);
    }
    return true;
}

void X11Put::put_by_socket(const QImage& image, const QRect& r, QPoint at) {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    size_t row_bytes = size_t(r.width()) * 4;
    int band = int(std::max<size_t>(max_request_bytes_ / row_bytes, 1));
    for (int y = r.top(); y <= r.bottom(); y += band) {
        int rows = std::min(band, r.bottom() + 1 - y);
        const uchar* data;
        if (r.width() == image.width()) {
            data = image.constScanLine(y);
        } else {
            rows_.resize(row_bytes * size_t(rows));
            for (int k = 0; k < rows; ++k)
                std::memcpy(rows_.data() + row_bytes * size_t(k), image.constScanLine(y + k) + size_t(r.x()) * 4,
                            row_bytes);
            data = rows_.data();
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(r.width()), uint16_t(rows),
                      int16_t(r.x() + at.x()), int16_t(y + at.y()), 0, 24, uint32_t(row_bytes * size_t(rows)), data);
    }
}

bool X11Put::put(QWidget* w, const QImage& image, const QRegion& changed, QPoint at) {
    // A quarter of the window or more: Qt's route, whose one copy of the window in shared
    // memory costs less than many images.
    if (area(changed) * 4 >= int64_t(image.width()) * image.height()) return false;
    QRegion region = changed;
    if (!ready(w, image) || !leave_out_children(w, region, at)) return false;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    for (const QRect& whole : region) {
        QRect r = whole.intersected(image.rect());
        if (r.isEmpty()) continue;
        size_t row_bytes = size_t(r.width()) * 4;
        size_t bytes = row_bytes * size_t(r.height());
        if (!ring_ || bytes > half_bytes_) {
            put_by_socket(image, r, at);
            continue;
        }
        uint32_t offset = 0;
        uint8_t* dst = take_room(bytes, offset);
        for (int k = 0; k < r.height(); ++k)
            std::memcpy(dst + row_bytes * size_t(k), image.constScanLine(r.y() + k) + size_t(r.x()) * 4, row_bytes);
        xcb_shm_put_image(c, window_, gc_, uint16_t(r.width()), uint16_t(r.height()), 0, 0, uint16_t(r.width()),
                          uint16_t(r.height()), int16_t(r.x() + at.x()), int16_t(r.y() + at.y()), 24,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                          segment_, offset);
    }
    xcb_flush(c);
    bypassed_ = true;
    return true;
}

}  // namespace vantox
