// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "帧解析...": what the receive window decodes, the framing of generic
// frames and the check code at their end. OK keeps the dialog open while
// a field is no setting, and says why.
#include <QDialog>

#include "decode/decodesettings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class DecodeDialog : public QDialog {
    Q_OBJECT
public:
    DecodeDialog(const DecodeSettings& current, bool english, QWidget* parent = nullptr);
    // The settings as the fields now give them; false with why when the
    // framing's fields are no framing.
    bool settings(DecodeSettings& out, std::string& why) const;
    // OK: closes with the settings, or stays open and shows why not.
    void accept() override;

    QComboBox* mode;         // DecodeMode
    QComboBox* framing;      // FramingKind
    QLineEdit* framingArgs;  // FramingArgs: the delimiter's HEX, or OFFSET,SIZE,BE|LE,ADJUST
    QComboBox* check;        // FrameCheckName
    QSpinBox* checkFirst;    // FrameCheckFirst
    QLabel* problem;         // DecodeProblem

private:
    void showFields();
    DecodeSettings base_;
    bool english_;
};
