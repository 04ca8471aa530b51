// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Compact push buttons: as wide as their caption and no wider. The width
// follows the caption whenever it changes (language switch, open/close),
// so an English caption is never cut off by the width of a Chinese one.
class QPushButton;

// The padding beside a compact button's caption, in pixels.
constexpr int kCaptionPadding = 16;

void KeepWidthToCaption(QPushButton* button);
