// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The characters a key press types, as GBK bytes, the way a Windows key-press
// event delivers them: Ctrl+letter as its control code (Ctrl+A = 0x01),
// Ctrl+Enter as LF, Enter as CR, Backspace as 0x08. Keys that type nothing
// (arrows, Delete, function keys) give an empty string.
#include <string>

class QKeyEvent;

std::string KeyPressBytes(const QKeyEvent* e);

#include <functional>
// Runs a key filter over the bytes a key press types, one at a time, until
// it refuses one; false when it refused (the key press is then swallowed).
// A key that types nothing passes.
bool FilterKeyPress(const QKeyEvent* e, const std::function<bool(char&)>& filter);

class QWidget;
// Enter (or the keypad's Enter) in a single-line edit that has no use for
// it clicks its window's default button, as in a dialog. Installed after
// the edit's own key filters, it sees the key before them.
void EnterClicksDefault(QWidget* edit);
