// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/helptexts.h"

#include <QFile>

#include "base/gbk.h"

// Each of the ten enumerators has its own case. The empty string at the end is reached only by a
// value outside the enum, such as one cast from an int.
const char* HelpResource(HelpText which) {
    switch (which) {
        case HelpText::Usage: return ":/help/usage.txt";
        case HelpText::Questions: return ":/help/questions.txt";
        case HelpText::History: return ":/help/history.txt";
        case HelpText::About: return ":/help/about.txt";
        case HelpText::Support: return ":/help/support.txt";
        case HelpText::SerialHelp: return ":/help/serial.txt";
        case HelpText::DisplayHelp: return ":/help/display.txt";
        case HelpText::TerminalHelp: return ":/help/terminal.txt";
        case HelpText::MultiStringHelp: return ":/help/multistring.txt";
        case HelpText::WaveProtocol: return ":/help/waveprotocol.txt";
    }
    return "";
}

// Reads the resource as UTF-8, removes one final LF, turns every other LF into CR LF and converts
// the result to GBK. For example, "a\nb\n" becomes "a\r\nb". A resource that cannot be opened
// gives an empty string.
std::string LoadHelpText(HelpText which) {
    QFile file(QString::fromLatin1(HelpResource(which)));
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    QString text = QString::fromUtf8(file.readAll());
    // The final break is chopped before the replacement, so exactly one trailing break is lost
    // rather than a CR LF pair.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QToGbk(text);
}
