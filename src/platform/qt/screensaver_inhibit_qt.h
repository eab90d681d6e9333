#pragma once
// Holds the desktop's screen saver and screen blanking off while the game asks: through the
// freedesktop ScreenSaver service on the session bus, and, where no such service answers, by
// suspending the X server's own screen saver. The bus calls never wait: a reply that comes
// after the game let go is released at once. GUI thread only.

#include <QDBusConnection>
#include <cstdint>
#include <memory>

class QObject;

namespace vantox {

class ScreensaverInhibitor {
public:
    // `bus`: the session bus; tests give one of their own.
    explicit ScreensaverInhibitor(const QDBusConnection& bus);
    ~ScreensaverInhibitor();  // lets go of whatever is held
    ScreensaverInhibitor(const ScreensaverInhibitor&) = delete;
    ScreensaverInhibitor& operator=(const ScreensaverInhibitor&) = delete;

    void set_inhibited(bool on);
    // What is held now: the service's cookie, or the X server's saver suspended.
    bool holds_service() const { return have_cookie_; }
    bool holds_x11() const { return x11_suspended_; }
    bool waiting() const { return pending_; }  // for the service's answer

private:
    void on_inhibit_reply(bool ok, uint32_t cookie);
    void release_service();
    void suspend_x11(bool on);

    QDBusConnection bus_;
    std::unique_ptr<QObject> context_;  // owns the watchers of calls still in flight
    bool wanted_ = false;
    bool pending_ = false;  // an Inhibit call awaits its reply
    bool have_cookie_ = false;
    uint32_t cookie_ = 0;
    bool x11_suspended_ = false;
};

}  // namespace vantox
