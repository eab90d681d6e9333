/*
 * Keeps the screen saver off with an asynchronous Inhibit call to the session bus's ScreenSaver
 * service. When the bus is not connected or the call fails, it suspends the X server's saver
 * instead. wanted_ records what the game last asked for, and the reply handler compares the cookie
 * it brings against it: a release that came while the call was in flight is answered with
 * UnInhibit as soon as the cookie arrives. The watchers of pending calls are children of context_,
 * which the destructor drops after letting go.
 */
#include "platform/qt/screensaver_inhibit_qt.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QObject>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace vantox {

namespace {

QDBusMessage saver_call(const char* method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), QString::fromLatin1(method));
}

Display* x11_display() {
    // Only the xcb platform has an Xlib display; elsewhere this is null and the X11 fallback does
    // nothing.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace

ScreensaverInhibitor::ScreensaverInhibitor(const QDBusConnection& bus)
    : bus_(bus), context_(std::make_unique<QObject>()) {}

ScreensaverInhibitor::~ScreensaverInhibitor() {
    set_inhibited(false);
    context_.reset();  // a reply still in flight finds no one; the bus drops what it held with us
}

void ScreensaverInhibitor::set_inhibited(bool on) {
    if (on == wanted_) return;
    wanted_ = on;
    if (!on) {
        release_service();
        suspend_x11(false);
        return;
    }
    // One call or cookie at a time: on, off, on while Inhibit is still pending sends nothing more,
    // and the reply, finding wanted_ true again, keeps its cookie.
    if (pending_ || have_cookie_) return;
    if (!bus_.isConnected()) {
        suspend_x11(true);
        return;
    }
    QDBusMessage call = saver_call("Inhibit");
    QString name = QCoreApplication::applicationName();
    call << (name.isEmpty() ? QStringLiteral("vantox") : name) << QStringLiteral("The game keeps the screen on");
    pending_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), context_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(), [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint32_t> reply = *w;
        // A failed reply brings no cookie, so 0 is passed with ok false.
        on_inhibit_reply(!reply.isError(), reply.isError() ? 0 : reply.value());
        w->deleteLater();
    });
}

void ScreensaverInhibitor::on_inhibit_reply(bool ok, uint32_t cookie) {
    pending_ = false;
    if (!ok) {
        // No service on this desktop: the X server's own saver is the nearest thing.
        if (wanted_) suspend_x11(true);
        return;
    }
    have_cookie_ = true;
    cookie_ = cookie;
    if (!wanted_) release_service();  // let go while the call was on its way
}

void ScreensaverInhibitor::release_service() {
    if (!have_cookie_) return;
    have_cookie_ = false;
    QDBusMessage call = saver_call("UnInhibit");
    call << cookie_;
    // Sent without waiting for a reply: the cookie is forgotten whether or not the service accepts
    // it.
    bus_.send(call);
}

void ScreensaverInhibitor::suspend_x11(bool on) {
    // x11_suspended_ changes only once the extension call was made, so without an X display or the
    // extension holds_x11 stays false.
    if (on == x11_suspended_) return;
    Display* d = x11_display();
    if (!d) return;
    int event_base = 0, error_base = 0;
    if (!XScreenSaverQueryExtension(d, &event_base, &error_base)) return;
    XScreenSaverSuspend(d, on ? True : False);
    XFlush(d);
    x11_suspended_ = on;
}

}  // namespace vantox
