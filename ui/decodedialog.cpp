// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/decodedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QString Say(bool english, const char* en, const char* cn) {
    return english ? QString::fromUtf8(en) : QString::fromUtf8(cn);
}
// The framing list's order, and the stored form's first word for each.
const char* const kFramingWords[] = {"Gap", "Delimiter", "Length", "COBS", "SLIP"};
}  // namespace

// Builds the controls and fills them from current. It keeps current in base_, so settings starts
// from it and changes only the fields the dialog shows.
DecodeDialog::DecodeDialog(const DecodeSettings& current, bool english, QWidget* parent)
    : QDialog(parent), base_(current), english_(english) {
    setObjectName(QStringLiteral("DecodeDialog"));
    setWindowTitle(Say(english, "Frame decoding", "帧解析"));
    mode = new QComboBox(this);
    mode->setObjectName(QStringLiteral("DecodeMode"));
    // The items follow DecodeSettings::Mode's values, because the index is cast to and from the
    // mode directly.
    mode->addItems({Say(english, "Off", "关闭"), QStringLiteral("Modbus RTU"), QStringLiteral("Modbus ASCII"),
                    Say(english, "Frames", "通用帧")});
    framing = new QComboBox(this);
    framing->setObjectName(QStringLiteral("FramingKind"));
    // This order must match kFramingWords and FramingRule's kinds, since settings uses the same
    // index for both.
    framing->addItems({Say(english, "By pause (the window's packets)", "按超时(窗口的分包)"),
                       Say(english, "Delimiter", "分隔符"), Say(english, "Length field", "长度字段"),
                       QStringLiteral("COBS"), QStringLiteral("SLIP")});
    framingArgs = new QLineEdit(this);
    framingArgs->setObjectName(QStringLiteral("FramingArgs"));
    check = new QComboBox(this);
    check->setObjectName(QStringLiteral("FrameCheckName"));
    // The chosen index itself is stored as check.check. The first item disables the start field in
    // showFields.
    check->addItems({Say(english, "None", "无"), QStringLiteral("ModbusCRC16"), QStringLiteral("CCITT-CRC16"),
                     QStringLiteral("CRC32"), QStringLiteral("0-ADD"), QStringLiteral("ADD"), QStringLiteral("XOR")});
    checkFirst = new QSpinBox(this);
    checkFirst->setObjectName(QStringLiteral("FrameCheckFirst"));
    checkFirst->setRange(1, 65535);
    problem = new QLabel(this);
    problem->setObjectName(QStringLiteral("DecodeProblem"));
    problem->setWordWrap(true);
    problem->setStyleSheet(QStringLiteral("color: #b00000"));

    // The controls are filled before their index signals are connected, so showFields runs once at
    // the end rather than once per change.
    mode->setCurrentIndex(static_cast<int>(current.mode));
    framing->setCurrentIndex(static_cast<int>(current.framing.kind));
    // The stored form's fields after its first word.
    const std::string text = FramingText(current.framing);
    const size_t comma = text.find(',');
    // For a stored form such as "Delimiter,0D 0A", the edit gets "0D 0A". A form with no comma
    // leaves the edit empty.
    if (comma != std::string::npos) framingArgs->setText(QString::fromStdString(text.substr(comma + 1)));
    check->setCurrentIndex(current.check.check);
    checkFirst->setValue(current.check.first);

    auto* form = new QFormLayout;
    form->addRow(Say(english, "Decode:", "解析:"), mode);
    form->addRow(Say(english, "Framing:", "分帧:"), framing);
    form->addRow(Say(english, "Delimiter / length field:", "分隔符/长度字段:"), framingArgs);
    form->addRow(Say(english, "Check code at the end:", "帧尾校验:"), check);
    form->addRow(Say(english, "Checked from byte:", "校验起始字节:"), checkFirst);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Say(english, "OK", "确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Say(english, "Cancel", "取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &DecodeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem);
    layout->addWidget(buttons);
    connect(mode, &QComboBox::currentIndexChanged, this, [this] { showFields(); });
    connect(framing, &QComboBox::currentIndexChanged, this, [this] { showFields(); });
    showFields();
}

void DecodeDialog::showFields() {
    // Framing and the check code are for generic frames; Modbus brings its own.
    const bool frames = mode->currentIndex() == DecodeSettings::Frames;
    const int kind = framing->currentIndex();
    framing->setEnabled(frames);
    // The fields edit takes text only for Delimiter and Length. Its placeholder shows a sample of
    // the Length form or of a delimiter.
    framingArgs->setEnabled(frames && (kind == FramingRule::Delimiter || kind == FramingRule::Length));
    framingArgs->setPlaceholderText(kind == FramingRule::Length ? QStringLiteral("2,1,BE,4")
                                                                : QStringLiteral("0D 0A"));
    check->setEnabled(frames);
    // The start byte is enabled only when a check code other than the first item is chosen.
    checkFirst->setEnabled(frames && check->currentIndex() != 0);
}

bool DecodeDialog::settings(DecodeSettings& out, std::string& why) const {
    DecodeSettings s = base_;
    s.mode = static_cast<DecodeSettings::Mode>(mode->currentIndex());
    const int kind = framing->currentIndex();
    // The stored form is rebuilt as the framing word, plus a comma and the trimmed fields for
    // Delimiter and Length. For example, Delimiter with "0D 0A" gives "Delimiter,0D 0A", while
    // COBS gives "COBS" and ignores the edit.
    std::string text = kFramingWords[kind];
    if (kind == FramingRule::Delimiter || kind == FramingRule::Length)
        text += "," + framingArgs->text().trimmed().toStdString();
    if (!ParseFraming(text, s.framing, why)) {
        // Only generic frames use it: a half-typed field does not stop Modbus.
        if (s.mode == DecodeSettings::Frames) return false;
        // In the other modes, a framing that fails to parse falls back to the one the dialog
        // opened with.
        s.framing = base_.framing;
    }
    s.check.check = check->currentIndex();
    s.check.first = checkFirst->value();
    // out is written only when the settings are accepted.
    out = s;
    return true;
}

void DecodeDialog::accept() {
    DecodeSettings s;
    std::string why;
    // A refusal keeps the dialog open and shows the reason from settings below the form.
    if (!settings(s, why)) {
        problem->setText(QString::fromStdString(why));
        return;
    }
    QDialog::accept();
}
