// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/setupdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/gbk.h"
#include "link/serialsettings.h"

// Fills six combo boxes from the current settings and the given port names. base_ keeps the whole
// current settings so result() can return the fields this dialog does not show.
SetupDialog::SetupDialog(const SerialSettings& current, const std::vector<std::string>& ports, QWidget* parent)
    : QDialog(parent), base_(current) {
    setWindowTitle(QStringLiteral("Setup"));
    setObjectName(QStringLiteral("SetupDialog"));
    auto* lay = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral(" Settings "), this);
    auto* form = new QFormLayout(group);
    // Every list gets an object name so it can be found by name from outside.
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    port = combo("Port");
    // Port names arrive as GBK bytes and are converted for display; result() converts the shown
    // text back with QToGbk.
    for (const std::string& p : ports) port->addItem(GbkToQ(p));
    // A current port missing from the list is added so it can stay selected; an empty name is not
    // added.
    if (port->findText(GbkToQ(current.portName)) < 0 && !current.portName.empty())
        port->addItem(GbkToQ(current.portName));
    port->setCurrentText(GbkToQ(current.portName));
    baud = combo("BaudRate");
    // Item 0 is "Custom" and items from 1 follow BaudRateTable from its index 1, so the combo
    // index and the table index agree and baudIndex is stored as that index.
    baud->addItem(QStringLiteral("Custom"));
    for (size_t i = 1; i < BaudRateTable.size(); ++i) baud->addItem(QString::number(BaudRateTable[i]));
    baud->setCurrentIndex(current.baudIndex);
    dataBits = combo("DataBits");
    dataBits->addItems({"5", "6", "7", "8"});
    // Data bits, stop bits, parity and flow control are all stored as list indexes: data bits 0
    // means 5, 3 means 8.
    dataBits->setCurrentIndex(current.dataBits);
    stopBits = combo("StopBits");
    stopBits->addItems({"1", "1.5", "2"});
    stopBits->setCurrentIndex(current.stopBits);
    parity = combo("Parity");
    parity->addItems({"None", "Odd", "Even", "Mark", "Space"});
    parity->setCurrentIndex(current.parity);
    flow = combo("FlowControl");
    flow->addItems({"Hardware", "Software", "None", "Custom"});
    flow->setCurrentIndex(current.flowControl);
    form->addRow(QStringLiteral("Port"), port);
    form->addRow(QStringLiteral("Baud rate"), baud);
    form->addRow(QStringLiteral("Data bits"), dataBits);
    form->addRow(QStringLiteral("Stop bits"), stopBits);
    form->addRow(QStringLiteral("Parity"), parity);
    form->addRow(QStringLiteral("Flow control"), flow);
    lay->addWidget(group);
    auto* buttons = new QDialogButtonBox(this);
    // Buttons are added with roles so the box emits accepted and rejected for them.
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

// Starts from base_ and overwrites only the six shown fields, taking the port from the edited text
// and the rest from the selected indexes.
SerialSettings SetupDialog::result() const {
    SerialSettings s = base_;
    s.portName = QToGbk(port->currentText());
    s.baudIndex = baud->currentIndex();
    s.dataBits = dataBits->currentIndex();
    s.stopBits = stopBits->currentIndex();
    s.parity = parity->currentIndex();
    s.flowControl = flow->currentIndex();
    return s;
}
