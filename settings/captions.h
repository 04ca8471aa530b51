// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The captions the language switch rewrites, by control name.
#include <vector>

struct Caption {
    enum When { Always, PortClosed, PortOpen, ClientOrUdp, Server };
    const char* control;  // objectName
    const char* english;
    const char* chinese;  // UTF-8 in the source
    When when = Always;
};
const std::vector<Caption>& CaptionTable();
// The captions of controls added beside those (encoding, answer rules,
// verification), switched the same way.
const std::vector<Caption>& AddedCaptionTable();
