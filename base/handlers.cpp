// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/handlers.h"

#include <QAction>
#include <exception>

#include "base/errorbox.h"

// Being noexcept, nothing may leave this function: a std::exception shows its what() text read as
// UTF-8, and anything else shows a fixed text.
void RunHandler(const std::function<void()>& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        ShowStandardErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowStandardErrorBox(QStringLiteral("Unknown error"));
    }
}

namespace {
class EventHook : public QObject {
public:
    // The hook is a child of watched, so it is deleted with that object and its filter goes with
    // it.
    EventHook(QObject* watched, QEvent::Type type, std::function<bool(QEvent*)> handler)
        : QObject(watched), type_(type), handler_(std::move(handler)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Events of other types pass on untouched; an error inside the handler leaves swallow
        // false, so the event passes on.
        if (event->type() != type_) return false;
        bool swallow = false;
        RunHandler([&] { swallow = handler_(event); });
        return swallow;
    }

private:
    QEvent::Type type_;
    std::function<bool(QEvent*)> handler_;
};
}  // namespace

void OnEvent(QObject* watched, QEvent::Type type, std::function<bool(QEvent*)> handler) {
    new EventHook(watched, type, std::move(handler));
}

void OnMenuClick(QAction* entry, QObject* context, std::function<void()> handler) {
    QObject::connect(entry, &QAction::triggered, context, [entry, handler = std::move(handler)](bool checked) {
        RunHandler([&] {
            // Qt has already flipped the mark when triggered fires. An unchecked entry arrives
            // with checked true and is unchecked again before the handler decides.
            entry->setChecked(!checked);
            handler();
        });
    });
}
