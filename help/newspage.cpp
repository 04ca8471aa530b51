// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/newspage.h"

#include <algorithm>
#include <cctype>

namespace {
// Returns the text from `from` up to the next CR, with the CR excluded, or to the end when there
// is no CR.
std::string upToCr(const std::string& s, size_t from) {
    const size_t cr = s.find('\r', from);
    return s.substr(from, cr == std::string::npos ? std::string::npos : cr - from);
}

// The address from the first "http" to the next CR; the rest then starts
// after that CR and the byte after it, or one byte on when there is none.
std::string takeAddress(std::string& rest) {
    // With no "http" left, one byte is dropped so that later reads still move forward.
    const size_t at = rest.find("http");
    if (at == std::string::npos) {
        if (!rest.empty()) rest.erase(0, 1);
        return std::string();
    }
    std::string address = upToCr(rest, at);
    const size_t cr = rest.find('\r', at);
    if (cr == std::string::npos) rest.clear();
    else rest.erase(0, std::min(rest.size(), cr + 2));
    return address;
}
}  // namespace

NewsPage ParseNewsPage(const std::string& body) {
    NewsPage page;
    std::string rest = body;
    for (int k = 0; k < 5; ++k) {
        page.captions[static_cast<size_t>(k)] = upToCr(rest, 0);
        page.addresses[static_cast<size_t>(k)] = takeAddress(rest);
    }
    // takeAddress then consumes the release line together with the next line that holds "http",
    // which is the line that goes unused.
    page.release = upToCr(rest, 0);
    takeAddress(rest);  // a line that is read and not used
    page.note = upToCr(rest, 0);
    // The download address may come from the note line itself if that line contains "http".
    const size_t at = rest.find("http");
    if (at != std::string::npos) page.download = upToCr(rest, at);
    return page;
}

// For example, "5.2" against "5.12" differs at index 2: '2' is greater than '1', so the result is
// 1. Against "5.10", "5.1" is an equal prefix and shorter, so the result is -1.
int CompareRelease(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsWebAddress(const std::string& address) {
    std::string head;
    for (size_t i = 0; i < address.size() && i < 8; ++i)
        head += static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
    const size_t schemeEnd = head.rfind("https://", 0) == 0 ? 8 : head.rfind("http://", 0) == 0 ? 7 : 0;
    if (schemeEnd == 0 || address.size() == schemeEnd) return false;
    return std::none_of(address.begin(), address.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}
