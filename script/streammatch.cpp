// SPDX-License-Identifier: GPL-3.0-or-later
#include "script/streammatch.h"

StreamMatch::StreamMatch(std::string pattern) : pattern_(std::move(pattern)), fail_(pattern_.size() + 1, 0) {
    // Builds the failure table, where fail_[len] is the longest proper prefix of the first len
    // bytes that is also their suffix. For example, "abab" gives 0,0,0,1,2.
    for (size_t i = 1, k = 0; i < pattern_.size(); ++i) {
        while (k > 0 && pattern_[i] != pattern_[k]) k = fail_[k];
        if (pattern_[i] == pattern_[k]) ++k;
        fail_[i + 1] = k;
    }
}

bool StreamMatch::feed(const std::string& chunk) {
    if (pattern_.empty()) return false;
    for (char ch : chunk) {
        while (matched_ > 0 && ch != pattern_[matched_]) matched_ = fail_[matched_];
        if (ch == pattern_[matched_]) ++matched_;
        if (matched_ == pattern_.size()) {
            matched_ = 0;
            return true;
        }
    }
    return false;
}
