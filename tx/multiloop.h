// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loop sending of the prepared strings: rows go out in ascending order of
// their order number, equal numbers in row order; order 0 and empty rows
// are skipped, and a whole pass without a row to send ends the loop.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LoopEntry {
    int32_t row = 0;
    int32_t order = 0;
};

// The order edit's text made valid: a number from 0 to 99 ("abc" gives 0).
std::string NormaliseOrder(const std::string& text);
// The delay edit's text made valid: 1 to 99999 ms (not a number gives 1000).
std::string NormaliseDelay(const std::string& text);
// The delay of a row in ms, as the loop timer takes it.
int32_t DelayOf(const std::string& text);

struct MultiLoop {
    std::vector<LoopEntry> LoopOrder;
    int LoopPos = 0;
    int LoopSkipCount = 0;
    bool LoopRestart = false;

    // Sorts the rows by their order texts (not a number counts as 0),
    // keeping rows of equal order in row order, and restarts the loop.
    void start(const std::vector<std::string>& orderTexts);
    // Finds the row the next step sends; sendable(row) tells whether the
    // row has data. Returns -1 when a whole pass found nothing (the loop
    // then ends). Advance LoopPos past the returned entry after sending.
    int next(const std::function<bool(int row)>& sendable);
};
