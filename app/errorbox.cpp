/*
 * Routes an error text either to a hook set by SetStandardErrorBox or, when none is set, to a
 * modal critical QMessageBox; VeltoApplication::notify catches exceptions escaping event delivery
 * and sends their text there.
 */
#include "app/errorbox.h"

#include <QMessageBox>
#include <exception>

namespace {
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
    QMessageBox::critical(nullptr, QStringLiteral("VELTO"), text);
}

bool VeltoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowStandardErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowStandardErrorBox(QStringLiteral("Unknown error"));
    }
    // Reached only after an exception, so the event is reported as not handled.
    return false;
}
