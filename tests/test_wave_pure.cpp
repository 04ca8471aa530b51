// SPDX-License-Identifier: GPL-3.0-or-later
// Which samples the waveform window plots.
#include <gtest/gtest.h>

#include "wave/waverange.h"

namespace {
TEST(WaveformRange, PagesAndLiveView) {
    const struct Case {
        uint32_t count, page;
        bool live;
        uint32_t start, end, pageAfter;
    } cases[] = {
        {0, 0, false, 0, 0, 0},          // nothing received
        {0, 0, true, 0, 0, 0},
        {300, 0, false, 0, 300, 0},
        {300, 3, false, 0, 300, 0},      // short data resets the page
        {300, 3, true, 0, 300, 3},       // live leaves the page alone
        {500, 0, false, 0, 500, 0},
        {1000, 0, false, 0, 500, 0},
        {1000, 1, false, 500, 1000, 1},
        {1234, 2, false, 1000, 1234, 2},  // the last page ends at the newest sample
        {1234, 1, false, 500, 1000, 1},
        {1234, 0, true, 734, 1234, 0},
        {1234, 7, false, 1234, 1234, 7},  // past the data (log trimmed): nothing plotted
        {0xFFFFFFFFu, 0xFFFFFFFFu, false, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " samples, page " << c.page << (c.live ? " live" : ""));
        const WaveRange r = WaveformRange(c.count, c.page, c.live);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.page, c.pageAfter);
    }
}
}  // namespace
