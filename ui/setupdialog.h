// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Setup" dialog of the serial settings: six lists preset from the port.
#include <QComboBox>
#include <QDialog>
#include <string>
#include <vector>

#include "link/serialsettings.h"

class SetupDialog : public QDialog {
    Q_OBJECT
public:
    SetupDialog(const SerialSettings& current, const std::vector<std::string>& ports, QWidget* parent = nullptr);
    // The settings as the lists now show them.
    SerialSettings result() const;

    QComboBox *port, *baud, *dataBits, *stopBits, *parity, *flow;

private:
    SerialSettings base_;
};
