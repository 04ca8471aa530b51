// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A drop-down list whose closed box shortens a long entry in the middle
// ("COM33 ttyUSB0 …converter"), so that its port name and the end of its
// description stay visible instead of the entry being cut off at the right.
#include <QComboBox>

class ElidedComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    // The text the closed box shows now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override;
};
