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
        QAction* N17;          // "使用帮助"
        QAction* N20;          // "问答"
        QAction* N18;          // "更新历史"
        QAction* N19;          // "关于"
        QAction* N33;          // "回报作者"
        QAction* N13;          // " 帮助" in "串口设置"
        QAction* N14;          // "帮助" in "显示"
        QAction* N16;          // "帮助" in "发送"
        QPushButton* BitBtn2;  // "多条帮助"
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
