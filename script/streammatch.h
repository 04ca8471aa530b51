// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds a byte pattern in a stream that comes in chunks: a match split
// across chunks is found as one in a single chunk is.
#include <cstddef>
#include <string>
#include <vector>

class StreamMatch {
public:
    // pattern: not empty.
    explicit StreamMatch(std::string pattern);
    // Feeds the next chunk; true once the pattern has ended in the stream
    // (then at the chunk's byte where it ended, and the state starts again).
    bool feed(const std::string& chunk);

private:
    std::string pattern_;
    std::vector<size_t> fail_;  // the longest proper prefix that is also a suffix, per length
    size_t matched_ = 0;
};
