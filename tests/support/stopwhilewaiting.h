// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Clicks Stop (Button8) once a write is waiting for the link: looked at
// every 10 ms while the event loop runs, for the object's lifetime.
#include <QObject>
#include <QPushButton>
#include <QTimer>

#include "app/commainform.h"
#include "tests/support/find.h"

struct StopWhileWaiting {
    bool stopped = false;
    QTimer watch;
    explicit StopWhileWaiting(TForm1& form) {
        QObject::connect(&watch, &QTimer::timeout, [this, &form] {
            if (form.links().busy() && !stopped) {
                stopped = true;
                Find<QPushButton>(form, "Button8")->click();
            }
        });
        watch.start(10);
    }
};
