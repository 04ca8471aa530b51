// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The standard error box: shows the text of an error that escaped a handler
// (see base/handlers.h) in a modal message box.
#include <QApplication>
#include <QString>
#include <functional>

// The program's application object.
class VeltoApplication : public QApplication {
public:
    VeltoApplication(int& argc, char** argv) : QApplication(argc, argv) {}
};

// Replaces how the box is shown (tests record instead of showing).
void SetStandardErrorBox(std::function<void(const QString&)> show);
void ShowStandardErrorBox(const QString& text);
