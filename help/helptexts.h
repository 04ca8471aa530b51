// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's help texts: data in Qt resources (help/texts/*.txt, UTF-8
// with LF line breaks), handed out as GBK with CR LF line breaks.
#include <string>

enum class HelpText {
    Usage,            // 使用帮助, in the receive window
    Questions,        // 问答
    History,          // 更新历史
    About,            // 关于, message box
    Support,          // 回报作者, in the receive window
    SerialHelp,       // 串口设置 / 帮助, message box
    DisplayHelp,      // 显示 / 帮助
    TerminalHelp,     // 发送 / 帮助
    MultiStringHelp,  // 多条帮助
    WaveProtocol,     // 通讯协议 of the waveform window
};

// The resource's name (":/help/usage.txt", ...).
const char* HelpResource(HelpText which);
// The text; a file ending in a line break loses that one break.
std::string LoadHelpText(HelpText which);
