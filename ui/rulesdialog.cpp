// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/rulesdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Column indexes of the rules table, in the order shown. Columns comes last and is the column
// count given to the table, so a new column belongs before it.
enum Column { Enabled, Mode, Delay, PatternKind, Pattern, ResponseKind, Response, Columns };

// Makes a combo box with no parent; setCellWidget gives it to the table. tryAccept reads only the
// current index back, so item order carries the meaning: index 1 is "once" or HEX.
QComboBox* Choice(const QStringList& items, int current) {
    auto* c = new QComboBox;
    c->addItems(items);
    c->setCurrentIndex(current);
    return c;
}
}  // namespace

// Builds the help and state labels, the table, Add/Remove, the error label and OK/Cancel, then one
// row per given rule. OK goes to tryAccept rather than accept, so the dialog closes only when
// every row passes.
RulesDialog::RulesDialog(const std::vector<AnswerRule>& rules, bool english, bool autoAnswerOn, QWidget* parent)
    : QDialog(parent), english_(english) {
    setObjectName(QStringLiteral("AnswerRulesDialog"));
    setWindowTitle(english ? QStringLiteral("Answer rules") : QString::fromUtf8("应答规则"));
    auto* lay = new QVBoxLayout(this);
    auto* help = new QLabel(english ? QStringLiteral("When the received bytes match a pattern, its response is sent. "
                                                     "Text takes the send box's escapes (\\r\\n, \\x41); HEX is bytes "
                                                     "as in the HEX send box.")
                                    : QString::fromUtf8("收到的数据与匹配内容相同时, 发送应答. 文本可用发送区的转义 "
                                                        "(\\r\\n, \\x41); HEX为十六进制字节, 同HEX发送."));
    help->setWordWrap(true);
    lay->addWidget(help);
    // Rules do nothing until "自动应答" is on: said where they are made.
    auto* state = new QLabel(
        autoAnswerOn ? (english ? QStringLiteral("\"Auto answer\" is on: the rules act.")
                                : QString::fromUtf8("“自动应答”已打开: 规则正在起作用."))
                     : (english ? QStringLiteral("The rules act only while \"Auto answer\" is on; it is off now.")
                                : QString::fromUtf8("规则只在“自动应答”打开时起作用; 现在它是关闭的.")),
        this);
    state->setObjectName(QStringLiteral("RulesState"));
    state->setWordWrap(true);
    // Red only while auto answer is off, to draw the eye to rules that will not act yet.
    if (!autoAnswerOn) state->setStyleSheet(QStringLiteral("color: #b00000"));
    lay->addWidget(state);
    auto* asWritten = new QLabel(english ? QStringLiteral("A response is sent as written here, without the send "
                                                          "box's CR LF or check code.")
                                         : QString::fromUtf8("应答按此处所写发送, 不加发送区的回车换行和校验."),
                                 this);
    asWritten->setWordWrap(true);
    lay->addWidget(asWritten);
    // The table starts empty; the loop at the end of the constructor fills it.
    table_ = new QTableWidget(0, Columns, this);
    table_->setObjectName(QStringLiteral("RulesTable"));
    table_->setHorizontalHeaderLabels(
        english ? QStringList{"On", "When", "Delay ms", "Match kind", "Pattern", "Answer kind", "Response"}
                : QStringList{QString::fromUtf8("启用"), QString::fromUtf8("次数"), QString::fromUtf8("延时ms"),
                              QString::fromUtf8("匹配类型"), QString::fromUtf8("匹配内容"), QString::fromUtf8("应答类型"),
                              QString::fromUtf8("应答内容")});
    table_->horizontalHeader()->setSectionResizeMode(Enabled, QHeaderView::ResizeToContents);
    // Pattern and Response share the spare width; the check box column is kept to its content.
    table_->horizontalHeader()->setSectionResizeMode(Pattern, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(Response, QHeaderView::Stretch);
    // Row numbers stay visible because error texts name a rule by its row number (row + 1).
    table_->verticalHeader()->setVisible(true);
    lay->addWidget(table_, 1);
    auto* row = new QHBoxLayout;
    auto* add = new QPushButton(english ? QStringLiteral("Add") : QString::fromUtf8("添加"), this);
    add->setObjectName(QStringLiteral("RuleAdd"));
    auto* remove = new QPushButton(english ? QStringLiteral("Remove") : QString::fromUtf8("删除"), this);
    remove->setObjectName(QStringLiteral("RuleRemove"));
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch(1);
    lay->addLayout(row);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("RulesError"));
    error_->setStyleSheet(QStringLiteral("color: #b00000"));
    error_->setWordWrap(true);
    lay->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("RulesOk"));
    lay->addWidget(buttons);
    connect(add, &QPushButton::clicked, this, [this] { addRow(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // With no current row (-1), Remove takes the last row instead.
        const int r = table_->currentRow();
        table_->removeRow(r >= 0 ? r : table_->rowCount() - 1);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &RulesDialog::tryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Rows follow the given order, so the rule order is kept through an edit.
    for (const AnswerRule& r : rules) addRow(r);
    resize(760, 360);
}

// Appends one row of editor widgets. tryAccept casts each cell by column to the same widget type
// placed here, so the two must change together.
void RulesDialog::addRow(const AnswerRule& r) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto* on = new QCheckBox;
    on->setChecked(r.enabled);
    table_->setCellWidget(row, Enabled, on);
    table_->setCellWidget(row, Mode, Choice(english_ ? QStringList{"every time", "once"}
                                                     : QStringList{QString::fromUtf8("每次"), QString::fromUtf8("一次")},
                                            r.once ? 1 : 0));
    auto* delay = new QLineEdit(QString::number(r.delayMs));
    // The validator keeps the delay to digits in 0 to 9999999; an emptied field reads back as 0
    // through toUInt.
    delay->setValidator(new QIntValidator(0, 9999999, delay));
    table_->setCellWidget(row, Delay, delay);
    const QStringList kinds = {english_ ? QStringLiteral("Text") : QString::fromUtf8("文本"), QStringLiteral("HEX")};
    // The bool picks the index: false is 0 (Text), true is 1 (HEX).
    table_->setCellWidget(row, PatternKind, Choice(kinds, r.patternHex));
    // Pattern and response are held as UTF-8 bytes and shown through fromUtf8; tryAccept turns
    // them back with toStdString.
    table_->setCellWidget(row, Pattern, new QLineEdit(QString::fromUtf8(r.pattern.c_str())));
    table_->setCellWidget(row, ResponseKind, Choice(kinds, r.responseHex));
    table_->setCellWidget(row, Response, new QLineEdit(QString::fromUtf8(r.response.c_str())));
}

// Reads the rows top to bottom into a fresh list. The first row that fails sets the error text,
// selects that row and returns with rules_ unchanged and the dialog open. Only when all rows pass
// and the count fits is rules_ replaced and the dialog accepted.
void RulesDialog::tryAccept() {
    std::vector<AnswerRule> rules;
    for (int row = 0; row < table_->rowCount(); ++row) {
        // These lambdas assume addRow's layout: a line edit or combo box in the given column of
        // this row.
        const auto text = [&](int col) { return static_cast<QLineEdit*>(table_->cellWidget(row, col))->text(); };
        const auto index = [&](int col) { return static_cast<QComboBox*>(table_->cellWidget(row, col))->currentIndex(); };
        AnswerRule r;
        r.enabled = static_cast<QCheckBox*>(table_->cellWidget(row, Enabled))->isChecked();
        r.once = index(Mode) == 1;
        r.delayMs = text(Delay).toUInt();
        r.patternHex = index(PatternKind) == 1;
        r.pattern = text(Pattern).toStdString();
        r.responseHex = index(ResponseKind) == 1;
        r.response = text(Response).toStdString();
        // A row is dropped when both pattern and response are empty, whatever its other cells say;
        // an enabled row with delay 500 and nothing else simply disappears.
        if (r.pattern.empty() && r.response.empty()) continue;  // an empty row is no rule
        // The stored form decides what a rule is: a rule that would not come
        // back from the file is refused here.
        std::string why;
        // The rule is written to its stored text and parsed back; why receives the parser's
        // message in the dialog's language.
        if (!ParseAnswerRule(FormatAnswerRule(r), why, english_)) {
            error_->setText((english_ ? QStringLiteral("Rule %1: ") : QString::fromUtf8("规则%1: ")).arg(row + 1) +
                            QString::fromUtf8(why.c_str()));
            // Puts the cursor in the failing row's pattern so the user lands on it.
            table_->setCurrentCell(row, Pattern);
            return;
        }
        rules.push_back(std::move(r));
    }
    // The limit is checked after empty rows are dropped, so only real rules count.
    if (rules.size() > AnswerMatcher::kMaxRules) {
        error_->setText(english_ ? QStringLiteral("At most 1000 rules.") : QString::fromUtf8("最多1000条规则."));
        return;
    }
    // rules_ is written only here, so rules() keeps its earlier value after a refused OK or a
    // Cancel.
    rules_ = std::move(rules);
    accept();
}
