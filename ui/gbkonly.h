// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts kept in velto51.ini are GBK. While texts are sent as UTF-8 a user
// can type characters GBK cannot hold: in an edit whose text is kept, such
// an entry is refused when it is made (the text goes back to what it was)
// and the user is told why, instead of the character turning into '?' in
// the settings file later.
#include <QString>
#include <functional>

class QLineEdit;
class SendBox;
class Dialogs;

// The message for a text with a character GBK cannot hold, or "" (GBK bytes).
std::string NonGbkEntryMessage(const QString& text, bool english);

// Watches edit; refuses entries while active() is true.
void RefuseNonGbkEntries(QLineEdit* edit, std::function<bool()> active, Dialogs& dialogs);
void RefuseNonGbkEntries(SendBox* edit, std::function<bool()> active, Dialogs& dialogs);
