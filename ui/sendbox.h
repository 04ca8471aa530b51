// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The send box: a plain-text editor that stays usable with megabytes in it.
//
// A text block is laid out as a whole, and one line of megabytes without a
// break takes the editor minutes. So long lines are held as several blocks
// joined by soft breaks (a block state), which text() and the clipboard
// leave out: what the user pasted is what is sent and copied.
#include <QPlainTextEdit>

class SendBox : public QPlainTextEdit {
    Q_OBJECT
public:
    // Longest block a pasted or set line is cut into.
    static constexpr int kMaxBlockChars = 2048;

    explicit SendBox(QWidget* parent = nullptr);
    // The text as typed: lines joined by '\n', soft breaks left out.
    QString text() const;
    // Replaces the whole text (one undo step is not kept).
    void setText(const QString& text);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Inserts text at the cursor, cutting long lines into soft-joined blocks.
    static void insertCut(QTextCursor& cursor, const QString& text);
    QString textBetween(int from, int to) const;
};
