// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/waverange.h"

#include <algorithm>

WaveRange WaveformRange(uint32_t count, uint32_t page, bool realTime) {
    return WaveformRangeOf(count, page, realTime, kWavePageSize);
}

WaveRange WaveformRangeOf(uint32_t count, uint32_t page, bool realTime, uint32_t span) {
    const uint32_t size = std::max<uint32_t>(span, 1);
    WaveRange r;
    r.page = page;
    if (realTime) {
        r.start = count > size ? count - size : 0;
        r.end = count;
        return r;
    }
    if (count <= size) {
        r.page = 0;
        r.end = count;
        return r;
    }
    const uint64_t start = static_cast<uint64_t>(page) * size;
    // A page past the end of the data (the log was cleared or trimmed
    // meanwhile) plots nothing.
    r.start = static_cast<uint32_t>(std::min<uint64_t>(start, count));
    r.end = start + size < count ? static_cast<uint32_t>(start + size) : count;
    r.end = std::max(r.end, r.start);
    return r;
}
