// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/gbkonly.h"

#include <QLineEdit>
#include <QTimer>
#include <memory>

#include "base/gbk.h"
#include "base/language.h"
#include "base/services.h"
#include "ui/sendbox.h"

std::string NonGbkEntryMessage(const QString& text, bool english) {
    // bad is the index FirstNonGbkChar finds from the text and its GBK bytes; a negative one means
    // the text converts and the message is empty.
    const qsizetype bad = FirstNonGbkChar(text, QToGbk(text));
    if (bad < 0) return {};
    const std::string hex = CodePointText(text, bad);
    return english ? "This text is kept in velto51.ini, which holds GBK only: the character U+" + hex +
                         " cannot be kept there. It was not entered."
                   : G("此处的文字保存在velto51.ini中, 只能用GBK编码: 字符 U+") + hex + G(" 无法保存, 未输入.");
}

namespace {
// The check runs once the change is complete (a replaced text passes
// through an empty one), on the next turn of the event loop.
template <typename Edit, typename Signal>
void Watch(Edit* edit, Signal changed, std::function<bool()> active, Dialogs& dialogs) {
    // accepted is the last text that passed; a refused entry is put back to it. The state is
    // shared so that the connected lambda and the queued check still hold it after Watch returns.
    auto accepted = std::make_shared<QString>(edit->text());
    // Set while the old text is put back, so the change signal that setText itself emits does not
    // queue another check.
    auto busy = std::make_shared<bool>(false);
    // At most one check waits on the event loop; further changes before it runs are covered by
    // that one.
    auto due = std::make_shared<bool>(false);
    const auto check = [=, &dialogs] {
        *due = false;
        const QString now = edit->text();
        // While active() is false every text passes and becomes the new restore point.
        const std::string message = active() ? NonGbkEntryMessage(now, IsEnglish) : std::string();
        if (message.empty()) {
            *accepted = now;
            return;
        }
        *busy = true;
        edit->setText(*accepted);
        *busy = false;
        // The message comes after the text has been restored, so the edit already holds the
        // accepted text while the modal box runs.
        dialogs.message(message);
    };
    QObject::connect(edit, changed, edit, [=] {
        if (*busy || *due) return;
        *due = true;
        // With edit as the timer's context, the check is dropped if the edit is destroyed before
        // it runs.
        QTimer::singleShot(0, edit, check);
    });
}
}  // namespace

void RefuseNonGbkEntries(QLineEdit* edit, std::function<bool()> active, Dialogs& dialogs) {
    Watch(edit, &QLineEdit::textChanged, std::move(active), dialogs);
}

void RefuseNonGbkEntries(SendBox* edit, std::function<bool()> active, Dialogs& dialogs) {
    Watch(edit, &SendBox::textChanged, std::move(active), dialogs);
}
