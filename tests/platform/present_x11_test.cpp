// What a window shows on a real X11 server (run under Xvfb; skipped on any other platform) after
// frames that change the whole of it or a small part: small parts go straight to the server,
// and neither a widget over the image nor a window exposed again shows anything but the frame.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPalette>
#include <QThread>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/qt/window_system_qt.h"
#include "platform/qt/x11_put.h"
#include "platform/qt_pump.h"

namespace vantox {
namespace present_x11_test {
namespace {

constexpr int32_t kW = 160, kH = 120;

using test::pump_qt;

// The window's pixels as the server holds them (24-bit colour in 32-bit pixels).
std::vector<uint32_t> server_pixels(QWidget* w, int32_t width = kW, int32_t height = kH) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(w->winId()), 0, 0, width, height, ~0u), nullptr);
    std::vector<uint32_t> pixels;
    if (reply && xcb_get_image_data_length(reply) == width * height * 4) {
        pixels.resize(size_t(width) * height);
        std::memcpy(pixels.data(), xcb_get_image_data(reply), pixels.size() * 4);
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
    }
    free(reply);
    return pixels;
}

std::vector<uint32_t> rgb_pixels(const QImage& image) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
    return pixels;
}

void fill(QImage& image, const QRect& r, uint32_t rgb) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) image.setPixel(x, y, 0xFF000000u | (rgb & 0xFFFFFF));
}

class PresentX11 : public testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (runs under xvfb-run)";
        WindowParams p;
        p.number = 0;
        p.client_width = kW;
        p.client_height = kH;
        p.flags = window_frameless;
        ASSERT_TRUE(ws.create_window(p));
        ws.set_visible(0, true);
        pump_qt(10, 5);
    }
    // Draws `frame` into the window whole, or only `part` of it.
    void blit(const std::vector<uint32_t>& frame, const ScreenRect* part = nullptr) {
        PixelView view{reinterpret_cast<const uint8_t*>(frame.data()), kW, kH, kW * 4};
        ScreenRect all{0, 0, kW, kH};
        ws.blit(0, view, all, all, part ? std::span<const ScreenRect>(part, 1) : std::span<const ScreenRect>());
        pump_qt(10, 5);
    }
    static void paint(std::vector<uint32_t>& frame, const ScreenRect& r, uint32_t colour) {
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            for (int32_t x = r.x; x < r.x + r.width; ++x) frame[size_t(y) * kW + size_t(x)] = colour;
    }
    QtWindowSystem ws;
};

TEST_F(PresentX11, SmallChangesReachTheServerAndOutliveExposures) {
    std::vector<uint32_t> frame(size_t(kW) * kH, 0x204080);
    blit(frame);
    ASSERT_EQ(server_pixels(ws.widget(0)), frame);
    // A sprite moving a few pixels a frame: each frame sends only its old and new place.
    for (int32_t x = 10; x <= 30; x += 4) {
        std::vector<uint32_t> next(size_t(kW) * kH, 0x204080);
        ScreenRect sprite{x, 40, 16, 16};
        paint(next, sprite, 0xC03020);
        ScreenRect changed{x - 4, 40, 20, 16};
        frame = next;
        blit(frame, &changed);
        ASSERT_EQ(server_pixels(ws.widget(0)), frame) << "sprite at " << x;
    }
    // Uncovered by another window, it shows the last frame, not an older copy.
    {
        QWidget cover(nullptr, Qt::FramelessWindowHint);
        cover.setGeometry(ws.widget(0)->geometry());
        cover.show();
        pump_qt(10, 5);
    }
    pump_qt(10, 5);
    EXPECT_EQ(server_pixels(ws.widget(0)), frame);
    // The same after it was unmapped and mapped again.
    ws.set_visible(0, false);
    pump_qt(10, 5);
    ws.set_visible(0, true);
    pump_qt(10, 5);
    EXPECT_EQ(server_pixels(ws.widget(0)), frame);
}

// Widgets over the image: one that paints all of itself (a menu bar, a filled widget) stays on
// top of the change below it; through one that paints nothing the change shows.
TEST_F(PresentX11, WidgetsOverTheImageKeepTheirPlace) {
    enum class Kind { filled, menu_bar, see_through };
    for (Kind kind : {Kind::filled, Kind::menu_bar, Kind::see_through}) {
        SCOPED_TRACE(int(kind));
        std::vector<uint32_t> frame(size_t(kW) * kH, 0x204080);
        blit(frame);
        QWidget* child = kind == Kind::menu_bar ? new QMenuBar(ws.widget(0)) : new QWidget(ws.widget(0));
        if (auto* bar = qobject_cast<QMenuBar*>(child)) bar->addMenu(QStringLiteral("Game"));
        child->setGeometry(0, 0, kW, 20);
        if (kind == Kind::filled) {
            child->setAutoFillBackground(true);
            QPalette palette = child->palette();
            palette.setColor(QPalette::Window, QColor(0x10, 0xA0, 0x10));
            child->setPalette(palette);
        }
        child->show();
        pump_qt(10, 5);
        ScreenRect under{8, 4, 20, 30};
        paint(frame, under, 0xFF00FF);
        blit(frame, &under);
        std::vector<uint32_t> shown = server_pixels(ws.widget(0));
        ASSERT_EQ(shown.size(), frame.size());
        uint32_t on_child = shown[size_t(10) * kW + 10];
        if (kind == Kind::filled) {
            EXPECT_EQ(on_child, 0x10A010u);
        } else if (kind == Kind::menu_bar) {
            EXPECT_NE(on_child, 0xFF00FFu);
        } else {
            EXPECT_EQ(on_child, 0xFF00FFu);
        }
        EXPECT_EQ(shown[size_t(30) * kW + 10], 0xFF00FFu);  // the change, below the child
        delete child;
        pump_qt(10, 5);
    }
}

// Frame after frame sent without waiting for the server, as a game sends them: each image
// must show what its frame held, though the memory it went through is filled again and again.
TEST_F(PresentX11, ManyImagesSentWithoutWaitingShowTheirOwnFrames) {
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "socket");
        blit(std::vector<uint32_t>(size_t(kW) * kH, 0x204080));
        X11Put put(shared);
        QImage image(kW, kH, QImage::Format_RGB32);
        image.fill(0x204080);
        QWidget* w = ws.widget(0);
        // Just under a quarter of the window each, in turn on its four quarters: many times
        // the memory the images go through.
        constexpr int kPw = kW / 2 - 1, kPh = kH / 2 - 1;
        for (uint32_t k = 0; k < 240; ++k) {
            QRect part(int(k % 2) * (kW / 2), int(k / 2 % 2) * (kH / 2), kPw, kPh);
            // A colour per frame, and a line across the part, so that rows from another frame
            // or another part show.
            fill(image, part, k * 0x010307u);
            fill(image, QRect(part.x(), part.y() + int(k % kPh), kPw, 1), 0xFFFFFF);
            ASSERT_TRUE(put.put(w, image, QRegion(part))) << k;
        }
        EXPECT_EQ(put.sharing_memory(), shared);
        EXPECT_EQ(server_pixels(w), rgb_pixels(image));
    }
}

// The server made to fall behind: another client holds it while a frame's bands are sent, so
// every image waits in its queue. Each band has a colour of its own, and the bands together are
// more than the memory they go through: a band sent over one the server has not read yet would
// show in its place.
TEST_F(PresentX11, ImagesQueuedBehindAHeldServerShowTheirOwnRows) {
    constexpr int32_t kBw = 640, kBh = 480, kBand = 96;
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "socket");
        QWidget w(nullptr, Qt::FramelessWindowHint);
        w.resize(kBw, kBh);
        w.show();
        pump_qt(10, 5);
        X11Put put(shared);
        QImage image(kBw, kBh, QImage::Format_RGB32);
        image.fill(0x000000);
        // A first image readies the route, whose questions to the server could not be answered
        // while it is held.
        ASSERT_TRUE(put.put(&w, image, QRegion(0, 0, 8, 8)));
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(other), 0);
        xcb_grab_server(other);
        free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        std::thread let_go([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            xcb_ungrab_server(other);
            xcb_flush(other);
        });
        for (int32_t b = 0; b < kBh / kBand; ++b) {
            QRect band(0, b * kBand, kBw, kBand);
            fill(image, band, 0x102030u + uint32_t(b) * 0x203040u);
            EXPECT_TRUE(put.put(&w, image, QRegion(band))) << b;
        }
        let_go.join();
        xcb_disconnect(other);
        EXPECT_EQ(put.sharing_memory(), shared);
        EXPECT_EQ(server_pixels(&w, kBw, kBh), rgb_pixels(image));
    }
}

}  // namespace
}  // namespace present_x11_test
}  // namespace vantox
