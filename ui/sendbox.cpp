// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sendbox.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// Block state of a block that continues the previous line.
constexpr int kSoftBreak = 1;
constexpr int kHardBreak = 0;

// Where to cut a run that is too long: after the last blank of its second
// half, so that hex pairs and words stay whole, else at the limit.
qsizetype cutAt(const QString& line, qsizetype from, qsizetype max) {
    const qsizetype end = from + max;
    for (qsizetype i = end; i > from + max / 2; --i)
        if (line[i - 1] == QLatin1Char(' ')) return i;
    // Never between the halves of a surrogate pair.
    return line[end - 1].isHighSurrogate() ? end - 1 : end;
}
}  // namespace

SendBox::SendBox(QWidget* parent) : QPlainTextEdit(parent) {
    // Tab leaves the box, as in every other control (a TAB is sent as "\t").
    setTabChangesFocus(true);
}

void SendBox::insertCut(QTextCursor& cursor, const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype l = 0; l < lines.size(); ++l) {
        if (l > 0) {
            cursor.insertBlock();
            cursor.block().setUserState(kHardBreak);
        }
        const QString& line = lines[l];
        qsizetype from = 0;
        while (line.size() - from > kMaxBlockChars) {
            const qsizetype cut = cutAt(line, from, kMaxBlockChars);
            cursor.insertText(line.mid(from, cut - from));
            cursor.insertBlock();
            cursor.block().setUserState(kSoftBreak);
            from = cut;
        }
        cursor.insertText(line.mid(from));
    }
}

void SendBox::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor c = textCursor();
    c.beginEditBlock();
    insertCut(c, text);
    c.endEditBlock();
    setTextCursor(c);
    ensureCursorVisible();
}

void SendBox::setText(const QString& text) {
    clear();
    QTextCursor c(document());
    c.beginEditBlock();
    insertCut(c, text);
    c.endEditBlock();
}

QString SendBox::textBetween(int from, int to) const {
    QString out;
    for (QTextBlock b = document()->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.position() > from && b.userState() != kSoftBreak) out += QLatin1Char('\n');
        const int start = std::max(0, from - b.position());
        const int end = std::min(b.length() - 1, to - b.position());
        if (end > start) out += b.text().mid(start, end - start);
    }
    return out;
}

QString SendBox::text() const { return textBetween(0, document()->characterCount()); }

QMimeData* SendBox::createMimeDataFromSelection() const {
    const QTextCursor c = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(c.selectionStart(), c.selectionEnd()));
    return data;
}
