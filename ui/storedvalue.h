// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Controls whose value the settings file keeps as it is: the text of an
// edit (its bytes kept while unedited), or "Y"/"N" for a check box or a
// checkable menu entry.
#include <string>

class KeptTexts;
class QAbstractButton;
class QAction;
class QLineEdit;

std::string FlagValue(const QAbstractButton* box);
std::string FlagValue(const QAction* entry);
void SetFlagValue(QAbstractButton* box, const std::string& value);
void SetFlagValue(QAction* entry, const std::string& value);
std::string TextValue(const KeptTexts& kept, const QLineEdit* edit);
void SetTextValue(KeptTexts& kept, QLineEdit* edit, const std::string& value);
