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

// The hints of buttons that a key clicks: the text and, in brackets, the
// key of the menu entry that clicks it.
struct KeyHint {
    const char* control;  // objectName of the button
    const char* entry;    // objectName of the menu entry with the key
    const char* english;
    const char* chinese;  // UTF-8 in the source
};
const std::vector<KeyHint>& KeyHintTable();
