#pragma once
// The standard error box: an exception that escapes an event handler is
// shown in a modal message box and the event loop goes on.
#include <QApplication>
#include <QString>
#include <functional>

class VeltoApplication : public QApplication {
public:
    VeltoApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

// Replaces how the box is shown (tests record instead of showing).
void SetStandardErrorBox(std::function<void(const QString&)> show);
void ShowStandardErrorBox(const QString& text);
