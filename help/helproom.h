// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help commands: four texts replace the receive window, five are shown
// in a message box. The texts themselves are resources (help/texts).
#include <QObject>

class QAction;
class QPushButton;
class Console;
class Dialogs;

class HelpRoom : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QAction *N17, *N20, *N18, *N19, *N33, *N13, *N14, *N16;
        QPushButton* BitBtn2;
    };
    HelpRoom(const Controls& controls, Console& console, Dialogs& dialogs, QObject* parent = nullptr);

    void MenuHelpClick();
    void N20Click();
    void N18Click();
    void N33Click();
    void N19Click();
    void N13Click();
    void N14Click();
    void N16Click();
    void BitBtn2Click();

private:
    Console& console_;
    Dialogs& dialogs_;
};
