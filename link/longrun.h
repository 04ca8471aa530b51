// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run that has the link to itself for a while: sending a file, programming
// a chip. It holds the link (the window leaves the port alone meanwhile),
// starts with no stop request, waits on the event loop only through Links,
// and reports its progress a few times a second.
#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <functional>

#include "link/links.h"

class Clock;

class LongRun : public QObject {
    Q_OBJECT
public:
    // Progress is shown at most this often (painting it for every block
    // would cost more than the block itself).
    static constexpr int kProgressMs = 100;

    LongRun(Links& links, Clock& clock);
    ~LongRun() override;
    LongRun(const LongRun&) = delete;
    LongRun& operator=(const LongRun&) = delete;

    Links& links() { return links_; }
    Clock& clock() { return clock_; }
    // Stop, a failure, a link switch or closing the window asked the run to end.
    bool stopRequested() const { return links_.stopRequested(); }
    // The run has acted on the request.
    void clearStop() { links_.clearStop(); }
    // Handles what is waiting (clicks, received data) without waiting.
    void turn() { links_.turn(); }
    // Waits until done() holds (true), ms pass or a stop is asked for
    // (false); ends early on any event, so done() is asked again then.
    bool waitUntil(const std::function<bool()>& done, int ms);
    // Waits ms; a test clock lets them pass at once, Stop ends the wait
    // early. Returns the milliseconds that passed.
    uint32_t pause(uint32_t ms);
    // Where the run is: position (bytes) and percent. Emitted a few times a
    // second; always when last.
    void progress(bool last, uint64_t position, int percent);

signals:
    void progressed(uint64_t position, int percent);

private:
    Links& links_;
    Clock& clock_;
    LinkHold hold_;
    QElapsedTimer shown_;
};
