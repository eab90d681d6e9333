#include "platform/qt/screensaver_preview_qt.h"

#include <xcb/xcb.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>

namespace vantox {

namespace {

class PreviewWindow final : public QRasterWindow {
public:
    explicit PreviewWindow(QImage image) : image_(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
        if (!image_.isNull()) p.drawImage(QPoint(0, 0), image_);
    }

private:
    QImage image_;
};

// The parent's size, or false when no such window exists.
bool window_size(xcb_connection_t* c, xcb_window_t w, int* width, int* height) {
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!reply) return false;
    // Sizes as signed 16-bit values, as the window system hands them over.
    *width = int16_t(reply->width);
    *height = int16_t(reply->height);
    std::free(reply);
    return true;
}

}  // namespace

ScreensaverPreview::Result QtScreensaverPreview::run(int64_t parent_window, const PreviewPicture& picture) {
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return Result::Unsupported;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t parent = xcb_window_t(parent_window);
    int width = 0, height = 0;
    if (parent_window <= 0 || parent_window > int64_t(UINT32_MAX) || !window_size(c, parent, &width, &height))
        return Result::NoWindow;

    QImage image;
    if (picture.width > 0 && picture.height > 0 &&
        picture.pixels.size() == size_t(picture.width) * size_t(picture.height))
        image = QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                       picture.width * 4, QImage::Format_RGB32)
                    .copy();
    std::unique_ptr<QWindow> foreign(QWindow::fromWinId(WId(parent)));
    if (!foreign) return Result::NoWindow;
    PreviewWindow window(image);
    window.setTitle(QStringLiteral("VANTOLScreenSaver"));
    window.setParent(foreign.get());
    window.setGeometry(0, 0, std::max(width, 1), std::max(height, 1));
    window.show();

    // The preview lives as long as its parent; the window system tells no one when a foreign
    // window goes, so look for it a few times a second.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        int w = 0, h = 0;
        if (!window_size(c, parent, &w, &h) || !window.isVisible()) loop.quit();
    });
    poll.start(250);
    loop.exec();
    window.setParent(nullptr);
    return Result::Closed;
}

}  // namespace vantox
