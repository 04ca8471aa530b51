// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which received samples the waveform window plots.
#include <cstdint>

constexpr uint32_t kWavePageSize = 500;

struct WaveRange {
    uint32_t start = 0, end = 0;  // samples start <= i < end
    uint32_t page = 0;            // the page after the computation
};

// count: samples received; page: the page chosen; realTime: the newest
// samples instead of a page. Past the end of the data the range is empty.
WaveRange WaveformRange(uint32_t count, uint32_t page, bool realTime);
// The same with pages of `span` samples (the multi-channel plot's span).
WaveRange WaveformRangeOf(uint32_t count, uint32_t page, bool realTime, uint32_t span);
