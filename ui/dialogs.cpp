// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/gbk.h"
#include "ui/decodedialog.h"
#include "ui/setupdialog.h"

// Converts the GBK bytes of text to a Qt string and shows it in a modal box over parent_ with only
// an OK button. The call returns once the box is closed.
void QtDialogs::message(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("VELTO"), GbkToQ(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtDialogs::inputQuery(const std::string& title, const std::string& prompt, std::string& value) {
    bool ok = false;
    // value seeds the edit and is overwritten, as GBK bytes, only when the user pressed OK. On
    // Cancel it keeps what it had and false comes back.
    QString text = QInputDialog::getText(parent_, GbkToQ(title), GbkToQ(prompt), QLineEdit::Normal, GbkToQ(value), &ok);
    if (ok) value = QToGbk(text);
    return ok;
}

void QtDialogs::chooseFont(QFont& font, QColor& color) {
    // A font dialog with the text colour beside it.
    QDialog dlg(parent_);
    dlg.setWindowTitle(QString::fromUtf8("字体"));
    auto* lay = new QVBoxLayout(&dlg);
    auto* fonts = new QFontDialog(font, &dlg);
    // The font dialog is embedded as a plain child widget with no buttons of its own, so the outer
    // dialog's OK and Cancel decide for both the font and the colour.
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts->setWindowFlags(Qt::Widget);
    lay->addWidget(fonts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    // A working copy: picking a colour changes it and the button's text colour at once, but color
    // itself is written only on OK.
    QColor chosen = color;
    QPushButton* colourButton = buttons->addButton(QString::fromUtf8("颜色..."), QDialogButtonBox::ActionRole);
    auto paint = [colourButton, &chosen] {
        colourButton->setStyleSheet(QStringLiteral("color: %1").arg(chosen.name()));
    };
    paint();
    // The lambda holds chosen and dlg by reference; it can only run while dlg.exec() below is
    // running, inside this call.
    QObject::connect(colourButton, &QPushButton::clicked, &dlg, [&] {
        QColor c = QColorDialog::getColor(chosen, &dlg);
        // A cancelled colour dialog gives an invalid colour, which keeps the previous choice.
        if (c.isValid()) chosen = c;
        paint();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    lay->addWidget(buttons);
    // Cancel leaves both font and color as they were.
    if (dlg.exec() == QDialog::Accepted) {
        font = fonts->currentFont();
        color = chosen;
    }
}

bool QtDialogs::chooseColor(QColor& color) {
    QColor c = QColorDialog::getColor(color, parent_);
    // An invalid colour means the user cancelled; color then stays unchanged.
    if (!c.isValid()) return false;
    color = c;
    return true;
}

bool QtDialogs::serialSetup(SerialSettings& settings, const std::vector<std::string>& ports) {
    SetupDialog dlg(settings, ports, parent_);
    // settings is replaced by the dialog's result only when the dialog was accepted.
    if (dlg.exec() != QDialog::Accepted) return false;
    settings = dlg.result();
    return true;
}

bool QtDialogs::decodeSetup(DecodeSettings& settings, bool english) {
    DecodeDialog dlg(settings, english, parent_);
    if (dlg.exec() != QDialog::Accepted) return false;
    std::string why;
    // On OK the fields are read into settings again; the caller gets what settings() reports, and
    // the reason text is dropped.
    return dlg.settings(settings, why);
}

bool QtDialogs::saveFile(QString& path) {
    const QString chosen =
        QFileDialog::getSaveFileName(parent_, QString(), path, QStringLiteral("pcapng (*.pcapng);;*.* (*)"));
    // An empty name means Cancel; path, which also set the dialog's starting place, then stays as
    // it was.
    if (chosen.isEmpty()) return false;
    path = chosen;
    return true;
}

bool QtDialogs::openFile(QString& path) {
    // All files first, then firmware and text, then settings files.
    const QString filters = QStringLiteral("*.* (*);;hex (*.hex);;hex,bin,txt (*.hex *.bin *.txt);;ini (*.ini)");
    const QString chosen = QFileDialog::getOpenFileName(parent_, QString(), path, filters);
    // Cancel gives an empty name and leaves path unchanged.
    if (chosen.isEmpty()) return false;
    path = chosen;
    return true;
}
