// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answer rules' editor: a table, a row a rule (enabled, once or every
// time, delay, pattern kind and text, response kind and text).
#include <QDialog>
#include <vector>

#include "tx/answerrules.h"

class QLabel;
class QTableWidget;

class RulesDialog : public QDialog {
    Q_OBJECT
public:
    // autoAnswerOn: whether "自动应答" is on, which the editor tells.
    RulesDialog(const std::vector<AnswerRule>& rules, bool english, bool autoAnswerOn, QWidget* parent);
    // The rules as edited (valid after accept).
    const std::vector<AnswerRule>& rules() const { return rules_; }
    // Adds an empty row (the "+" button).
    void addRow(const AnswerRule& rule = {});

private:
    void tryAccept();
    QTableWidget* table_;
    QLabel* error_;
    bool english_;
    std::vector<AnswerRule> rules_;
};
