// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-key programming cable, drawn: a USB-serial adapter's RTS drives
// BOOT0 through an NPN transistor, its DTR pulls the reset pin low through
// a diode.
#include <QWidget>

class CableDiagram : public QWidget {
public:
    explicit CableDiagram(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(214, 106); }

protected:
    void paintEvent(QPaintEvent*) override;
};
