// The desktop's screen saver held off through a fake freedesktop ScreenSaver service, on a
// private session bus the test starts (dbus-daemon); the test skips where there is none.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/qt/screensaver_inhibit_qt.h"

// Last: Xlib's macros (None, Bool, Status) would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace vantox {
namespace screensaver_inhibit_test {
namespace {

// Answers Inhibit with a cookie and notes every call, as a desktop's service would.
class FakeSaver final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
        if (m.member() == QLatin1String("Inhibit")) {
            calls.push_back("Inhibit");
            c.send(m.createReply(QVariant::fromValue(uint32_t(cookie))));
            return true;
        }
        if (m.member() == QLatin1String("UnInhibit")) {
            calls.push_back("UnInhibit " + std::to_string(m.arguments().value(0).toUInt()));
            c.send(m.createReply());
            return true;
        }
        return false;
    }
    std::vector<std::string> calls;
    uint32_t cookie = 7;
};

// A session bus of the test's own, on an abstract socket named for it, with the fake service on
// it (or none).
class PrivateBus {
public:
    explicit PrivateBus(bool with_service) {
        QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) return;
        static std::atomic<int> buses{0};
        address_ = QStringLiteral("unix:abstract=vantox-test-bus-%1-%2").arg(::getpid()).arg(++buses);
        process_ = test::spawn_helper(daemon.toStdString(),
                                      {"--session", "--nofork", "--address=" + address_.toStdString()});
        if (!process_) return;
        // The daemon listens once it has read its configuration.
        QElapsedTimer t;
        t.start();
        for (;;) {
            service_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "fake-saver"));
            if (service_->isConnected() || !process_->running() || t.elapsed() > 5000) break;
            service_.reset();
            QDBusConnection::disconnectFromBus("fake-saver");
            QThread::msleep(10);
        }
        if (with_service) {
            service_->registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
            service_->registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver);
        }
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus("game");
        service_.reset();
        QDBusConnection::disconnectFromBus("fake-saver");
    }
    bool ready() const { return service_ && service_->isConnected(); }
    QDBusConnection game() { return QDBusConnection::connectToBus(address_, "game"); }

    FakeSaver saver;

private:
    std::unique_ptr<ChildProcess> process_;  // ended with the bus
    QString address_;
    std::unique_ptr<QDBusConnection> service_;
};

// Runs the event loop until `done` holds (the bus works asynchronously); false after 5 s.
bool pump_until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A moment for anything still under way to arrive.
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

using Calls = std::vector<std::string>;

TEST(ScreensaverInhibit, HeldWhileAskedAndReleasedAfter) {
    PrivateBus bus(true);
    if (!bus.ready()) GTEST_SKIP() << "no dbus-daemon";
    ScreensaverInhibitor inhibitor(bus.game());
    inhibitor.set_inhibited(true);
    inhibitor.set_inhibited(true);  // asked twice: held once
    ASSERT_TRUE(pump_until([&] { return inhibitor.holds_service(); }));
    EXPECT_EQ(bus.saver.calls, Calls{"Inhibit"});
    inhibitor.set_inhibited(false);
    EXPECT_FALSE(inhibitor.holds_service());
    ASSERT_TRUE(pump_until([&] { return bus.saver.calls.size() == 2; }));
    EXPECT_EQ(bus.saver.calls, (Calls{"Inhibit", "UnInhibit 7"}));
    inhibitor.set_inhibited(false);
    settle();
    EXPECT_EQ(bus.saver.calls.size(), 2u);
}

// Let go before the service answered: the cookie is handed back as soon as it comes.
TEST(ScreensaverInhibit, ReleasedWhileTheCallIsOnItsWay) {
    PrivateBus bus(true);
    if (!bus.ready()) GTEST_SKIP() << "no dbus-daemon";
    ScreensaverInhibitor inhibitor(bus.game());
    bus.saver.cookie = 11;
    inhibitor.set_inhibited(true);
    inhibitor.set_inhibited(false);
    ASSERT_TRUE(pump_until([&] { return bus.saver.calls.size() == 2; }));
    EXPECT_EQ(bus.saver.calls, (Calls{"Inhibit", "UnInhibit 11"}));
    EXPECT_FALSE(inhibitor.holds_service());
}

// The end of the program lets go of what is held.
TEST(ScreensaverInhibit, ReleasedAtTheEnd) {
    PrivateBus bus(true);
    if (!bus.ready()) GTEST_SKIP() << "no dbus-daemon";
    {
        ScreensaverInhibitor inhibitor(bus.game());
        inhibitor.set_inhibited(true);
        ASSERT_TRUE(pump_until([&] { return inhibitor.holds_service(); }));
    }
    ASSERT_TRUE(pump_until([&] { return bus.saver.calls.size() == 2; }));
    EXPECT_EQ(bus.saver.calls, (Calls{"Inhibit", "UnInhibit 7"}));
}

// A desktop without the service: nothing is held on the bus, and nothing breaks (without an
// X server there is no fallback either; ScreensaverInhibitX11 has one).
TEST(ScreensaverInhibit, WithoutAServiceNothingIsHeldOnTheBus) {
    PrivateBus bus(false);
    if (!bus.ready()) GTEST_SKIP() << "no dbus-daemon";
    ScreensaverInhibitor inhibitor(bus.game());
    inhibitor.set_inhibited(true);
    ASSERT_TRUE(pump_until([&] { return !inhibitor.waiting(); }));
    EXPECT_FALSE(inhibitor.holds_service());
    inhibitor.set_inhibited(false);
    EXPECT_FALSE(inhibitor.holds_x11());
}

// The X server's own screen saver as another client sees it, on a connection of its own, with
// the server's time-out cut to a second while the test runs (put back after).
class ServerSaver {
public:
    ServerSaver() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        XGetScreenSaver(display_, &timeout_, &interval_, &blanking_, &exposures_);
        XSetScreenSaver(display_, 1, 0, DontPreferBlanking, AllowExposures);
        XSync(display_, False);
    }
    ~ServerSaver() {
        if (!display_) return;
        XForceScreenSaver(display_, ScreenSaverReset);
        XSetScreenSaver(display_, timeout_, interval_, blanking_, exposures_);
        XCloseDisplay(display_);
    }
    bool ready() const { return display_ != nullptr; }
    // As if the user had just touched the keyboard: the time-out starts again.
    void touch() {
        XForceScreenSaver(display_, ScreenSaverReset);
        XSync(display_, False);
    }
    bool on() {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info);
        const bool saving = info->state == ScreenSaverOn;
        XFree(info);
        return saving;
    }

private:
    Display* display_;
    int timeout_ = 0, interval_ = 0, blanking_ = 0, exposures_ = 0;
};

// Without the service, the X server's saver is suspended while held and runs again after: its
// one-second time-out passes twice over without it starting, and once let go it starts. Under
// Xvfb (the ctest entry X11.ScreenSaverSuspended).
TEST(ScreensaverInhibitX11, WithoutAServiceTheServersSaverIsSuspendedWhileHeld) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (runs under xvfb-run)";
    PrivateBus bus(false);
    if (!bus.ready()) GTEST_SKIP() << "no dbus-daemon";
    ServerSaver saver;
    ASSERT_TRUE(saver.ready());
    ScreensaverInhibitor inhibitor(bus.game());
    inhibitor.set_inhibited(true);
    ASSERT_TRUE(pump_until([&] { return !inhibitor.waiting(); }));
    EXPECT_FALSE(inhibitor.holds_service());
    EXPECT_TRUE(inhibitor.holds_x11());
    saver.touch();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(saver.on());
    inhibitor.set_inhibited(false);
    EXPECT_FALSE(inhibitor.holds_x11());
    EXPECT_TRUE(pump_until([&] { return saver.on(); }));
}

}  // namespace
}  // namespace screensaver_inhibit_test
}  // namespace vantox
