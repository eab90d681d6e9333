#pragma once
// Lets Qt deliver what is queued (window messages, timers, the server's replies): `rounds` turns
// of its event loop, `pause_ms` apart.
#include <QCoreApplication>
#include <QThread>

namespace vantox::test {

inline void pump_qt(int rounds, int pause_ms = 0) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        if (pause_ms > 0) QThread::msleep(pause_ms);
    }
}

}  // namespace vantox::test
