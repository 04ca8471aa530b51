// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM, SIGHUP and SIGINT close the window as its close button does
// (the settings are saved, a long run is stopped first), through the event
// loop: the handler only writes to a pipe the loop watches.
#include <QObject>

class QSocketNotifier;
class QWidget;

class SignalClose : public QObject {
    Q_OBJECT
public:
    explicit SignalClose(QWidget& window);
    ~SignalClose() override;

private:
    QWidget& window_;
    QSocketNotifier* notifier_ = nullptr;
};
