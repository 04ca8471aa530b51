// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The news page the program fetches after start-up, and what it says.
#include <array>
#include <string>

struct NewsPage {
    std::array<std::string, 5> captions;   // for H1 .. H5
    std::array<std::string, 5> addresses;  // their web addresses
    std::string release;                   // the newest release number
    std::string note;                      // about that release
    std::string download;                  // where to get it
};

// Reads the page line by line (lines end in CR LF): five caption/address
// pairs, the release number, a line that is skipped, the note and the
// download address. An address is taken from the first "http" on; a page
// of another layout is read by the same rules.
NewsPage ParseNewsPage(const std::string& body);

// Release numbers compared as byte strings, byte by byte and then by
// length (so "5.2" is newer than "5.12"): < 0, 0 or > 0 as a is older,
// equal or newer than b.
int CompareRelease(const std::string& a, const std::string& b);

// Only these may be handed to the browser: http and https addresses
// without blanks or control characters.
bool IsWebAddress(const std::string& address);
