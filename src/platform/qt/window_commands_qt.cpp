// The Qt window system's window commands, full-screen and cursors. Full-screen is the window
// manager's full-screen state on the chosen screen: a program cannot change the display mode
// of a Linux desktop, so the frame is scaled to the screen's own size instead.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstring>

#include "platform/qt/window_system_qt.h"

namespace vantox {

namespace {

Qt::CursorShape qt_cursor_shape(int32_t shape) {
    switch (shape) {
    case cursor_ibeam: return Qt::IBeamCursor;
    case cursor_wait: return Qt::WaitCursor;
    case cursor_cross: return Qt::CrossCursor;
    case cursor_up_arrow: return Qt::UpArrowCursor;
    case cursor_size_nwse: return Qt::SizeFDiagCursor;
    case cursor_size_nesw: return Qt::SizeBDiagCursor;
    case cursor_size_we: return Qt::SizeHorCursor;
    case cursor_size_ns: return Qt::SizeVerCursor;
    case cursor_size_all: return Qt::SizeAllCursor;
    case cursor_no: return Qt::ForbiddenCursor;
    case cursor_hand: return Qt::PointingHandCursor;
    case cursor_app_starting: return Qt::BusyCursor;
    case cursor_help: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}

// Changing a top-level window's flags hides it; a shown window is shown again.
void set_flag_kept_visible(QWidget* w, Qt::WindowType flag, bool on) {
    if (bool(w->windowFlags() & flag) == on) return;
    bool shown = w->isVisible();
    w->setWindowFlag(flag, on);
    if (shown) w->show();
}

}  // namespace

void QtWindowSystem::set_z_order(int32_t window, int32_t order) {
    on_gui([&] {
        QWidget* w = widget(window);
        if (!w) return;
        set_flag_kept_visible(w, Qt::WindowStaysOnTopHint, order == 1);
        if (order == 0 || order == 1) {
            w->raise();
        } else if (order == 2) {
            w->lower();
        } else if (order == 3) {
            // Top-level windows cannot be stacked under one another directly: this one goes up,
            // then window 0 above it.
            w->raise();
            if (QWidget* w0 = widget(0); w0 && w0 != w) w0->raise();
        }
    });
}

void QtWindowSystem::set_maximize_button(int32_t window, bool on) {
    on_gui([&] {
        if (QWidget* w = widget(window)) set_flag_kept_visible(w, Qt::WindowMaximizeButtonHint, on);
    });
}

bool QtWindowSystem::flash_window(int32_t window, int32_t count, int32_t interval_ms) {
    bool ok = false;
    on_gui([&] {
        QWidget* w = widget(window);
        if (!w) return;
        // Qt flashes for a time, not a count: the count's worth of intervals, 0 until activated.
        int64_t ms = count > 0 && interval_ms > 0 ? int64_t(count) * interval_ms : 0;
        QApplication::alert(w, int(std::min<int64_t>(ms, INT32_MAX)));
        ok = true;
    });
    return ok;
}

std::vector<ScreenRect> QtWindowSystem::screens() {
    std::vector<ScreenRect> out;
    on_gui([&] {
        for (QScreen* s : QGuiApplication::screens()) {
            QRect g = s->geometry();
            out.push_back({g.x(), g.y(), g.width(), g.height()});
        }
    });
    return out;
}

bool QtWindowSystem::enter_fullscreen(int32_t window, const ScreenRect& screen) {
    bool ok = false;
    on_gui([&] {
        QWidget* w = widget(window);
        if (!w || screen.width <= 0 || screen.height <= 0) return;
        // A fixed-size window could not grow to the screen.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        QPoint centre(screen.x + screen.width / 2, screen.y + screen.height / 2);
        if (QScreen* s = QGuiApplication::screenAt(centre); s && w->windowHandle()) w->windowHandle()->setScreen(s);
        // Without a window manager the geometry is what places the window.
        w->setGeometry(screen.x, screen.y, screen.width, screen.height);
        w->setWindowState((w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowFullScreen);
        ok = true;
    });
    return ok;
}

void QtWindowSystem::leave_fullscreen(int32_t window) {
    on_gui([&] {
        if (QWidget* w = widget(window)) w->setWindowState(w->windowState() & ~Qt::WindowFullScreen);
    });
}

void QtWindowSystem::show_cursor(bool show) {
    on_gui([&] {
        bool hidden = cursor_counter_ < 0;
        cursor_counter_ += show ? 1 : -1;
        if (!hidden && cursor_counter_ < 0) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        } else if (hidden && cursor_counter_ >= 0) {
            QGuiApplication::restoreOverrideCursor();
        }
    });
}

void QtWindowSystem::set_cursor_position(int32_t window, int32_t x, int32_t y) {
    on_gui([&] {
        QPoint to = client_to_global(window, QPoint(x, y));
        QCursor::setPos(to);
        pointer_->set_position(to);
    });
}

void QtWindowSystem::set_system_cursor(int32_t window, int32_t shape) {
    on_gui([&] {
        if (QWidget* w = widget(window)) w->setCursor(QCursor(qt_cursor_shape(shape)));
    });
}

bool QtWindowSystem::set_image_cursor(int32_t window, const PixelView& image, int32_t hot_x, int32_t hot_y) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) return false;
    bool ok = false;
    on_gui([&] {
        QWidget* w = widget(window);
        if (!w) return;
        // B, G, R, A bytes are ARGB32 on a little-endian machine; alpha decides the shape.
        QImage img(image.width, image.height, QImage::Format_ARGB32);
        if (img.isNull()) return;
        for (int32_t y = 0; y < image.height; ++y)
            std::memcpy(img.scanLine(y), image.pixels + y * image.stride, size_t(image.width) * 4);
        QPixmap pixmap = QPixmap::fromImage(img);
        if (pixmap.isNull()) return;
        w->setCursor(QCursor(pixmap, hot_x, hot_y));
        ok = true;
    });
    return ok;
}

}  // namespace vantox
