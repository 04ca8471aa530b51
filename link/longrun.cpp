// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/longrun.h"

#include <algorithm>
#include <climits>

#include "base/clock.h"

LongRun::LongRun(Links& links, Clock& clock) : links_(links), clock_(clock), hold_(links) { links_.clearStop(); }

LongRun::~LongRun() = default;

bool LongRun::waitUntil(const std::function<bool()>& done, int ms) {
    if (done()) return true;
    if (clock_.jumpPause(static_cast<uint32_t>(std::max(ms, 0)))) {
        links_.turn();
        return done();
    }
    QElapsedTimer waited;
    waited.start();
    for (qint64 left = ms; left > 0 && !done(); left = ms - waited.elapsed())
        if (!links_.waitForEvents(static_cast<int>(left))) return false;  // Stop
    return done();
}

uint32_t LongRun::pause(uint32_t ms) {
    // In the event loop: input, timers and received data are handled
    // meanwhile, and the thread sleeps until something happens.
    const uint32_t start = clock_.tickCount();
    if (clock_.jumpPause(ms)) {
        links_.turn();
        return ms;
    }
    links_.pause(static_cast<int>(std::min<uint32_t>(ms, INT32_MAX)));  // Stop ends it early
    return clock_.tickCount() - start;
}

void LongRun::progress(bool last, uint64_t position, int percent) {
    if (shown_.isValid() && shown_.elapsed() < kProgressMs && !last) return;
    shown_.start();
    emit progressed(position, percent);
}
