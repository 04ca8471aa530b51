// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The boundary between Qt and our handlers. Debian builds Qt without
// exception cleanups, so no exception may unwind through Qt's frames: every
// connected handler runs inside RunHandler, which shows an escaping error in
// the standard error box and returns normally.
#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

void RunHandler(const std::function<void()>& body) noexcept;

// A callable for QObject::connect that runs f inside RunHandler. It takes
// exactly the arguments f takes, so Qt drops the signal's extra ones.
template <typename F>
auto Guarded(F f) {
    return [f = std::move(f)](auto&&... args)
               -> decltype(std::declval<const F&>()(std::forward<decltype(args)>(args)...), void()) {
        RunHandler([&] { f(std::forward<decltype(args)>(args)...); });
    };
}

// Runs handler for every event of `type` that reaches `watched`, inside
// RunHandler; a handler that returns true swallows the event (an error
// passes it on). Several handlers may watch one object.
void OnEvent(QObject* watched, QEvent::Type type, std::function<bool(QEvent*)> handler);

class QAction;
// A checkable menu entry whose handler sets the check mark itself: the mark
// Qt toggled on the way is put back before the handler runs.
void OnMenuClick(QAction* entry, QObject* context, std::function<void()> handler);
