// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/storedvalue.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>

#include "base/kepttexts.h"

// A checked control gives "Y", else "N".
std::string FlagValue(const QAbstractButton* box) { return box->isChecked() ? "Y" : "N"; }
std::string FlagValue(const QAction* entry) { return entry->isChecked() ? "Y" : "N"; }
// Only exactly "Y" checks; any other value, empty included, unchecks.
void SetFlagValue(QAbstractButton* box, const std::string& value) { box->setChecked(value == "Y"); }
void SetFlagValue(QAction* entry, const std::string& value) { entry->setChecked(value == "Y"); }

// Reading and setting go through the same KeptTexts, keyed by the edit.
std::string TextValue(const KeptTexts& kept, const QLineEdit* edit) { return kept.bytes(edit, edit->text()); }

void SetTextValue(KeptTexts& kept, QLineEdit* edit, const std::string& value) {
    edit->setText(kept.keep(edit, value));
}
