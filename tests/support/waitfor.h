// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waits on the event loop (the CPU stays idle) until `done` or `ms` passed.
#include <QCoreApplication>
#include <QElapsedTimer>

template <typename Pred>
bool waitFor(Pred done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}
