// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A control of a window found by its objectName, as a user finds it by its
// name: the rooms own their controls, tests reach them this way.
#include <QObject>
#include <QWidget>
#include <stdexcept>
#include <string>

template <class T>
T* Find(const QObject& window, const char* name) {
    // The waveform window has controls of the same names: only the given
    // window's own are meant (a menu is a window of its own).
    for (T* o : window.findChildren<T*>(QLatin1String(name))) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (!w || w->window() == &window || w->window() == w) return o;
    }
    throw std::logic_error(std::string("no control named ") + name);
}
