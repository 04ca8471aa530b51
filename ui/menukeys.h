// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Menu access keys. English captions get an underlined letter, as desktops
// do; the Chinese captions stay as they are, and Alt with the same letter
// opens the same menu in both languages.
#include <QString>
#include <vector>

class QMenuBar;
class QShortcut;
class QWidget;

// The text with '&' before its first ASCII letter (any case) that is not in
// taken, which gets it; the text unchanged when it has none free.
QString WithAccessKey(const QString& text, QString& taken);

class MenuKeys {
public:
    // englishOf gives a bar entry's English caption by its objectName (the
    // letters are the same in both languages).
    MenuKeys(QMenuBar& bar, QWidget& window, QString (*englishOf)(const QString& objectName));
    // After the captions were set in a language.
    void apply(bool english);

private:
    QMenuBar& bar_;
    std::vector<QShortcut*> chineseKeys_;
};
