// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/errorbox.h"

#include <QMessageBox>

namespace {
// A function-local static exists before its first use, whatever order static objects are built in.
std::function<void(const QString&)>& boxHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}
}  // namespace

void SetStandardErrorBox(std::function<void(const QString&)> show) { boxHook() = std::move(show); }

void ShowStandardErrorBox(const QString& text) {
    if (boxHook()) {
        boxHook()(text);
        return;
    }
    // With no hook set, a critical box with no parent window shows the text.
    QMessageBox::critical(nullptr, QStringLiteral("VELTO"), text);
}
