// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/captionwidth.h"

#include <QEvent>
#include <QPushButton>
#include <QVariant>

namespace {
const char kKeep[] = "keepWidthToCaption";

void fit(QPushButton* b) {
    const int want = b->fontMetrics().horizontalAdvance(b->text()) + kCaptionPadding;
    if (b->maximumWidth() != want) b->setMaximumWidth(want);
}

// A new caption, font or visibility asks the layout of the button's parent
// to run again: the request passes here first, so the widths are right
// when the layout runs.
class CaptionWidthKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            for (QPushButton* b : watched->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                if (b->property(kKeep).toBool()) fit(b);
        return false;
    }
};
}  // namespace

void KeepWidthToCaption(QPushButton* button) {
    button->setProperty(kKeep, true);
    fit(button);
    QWidget* parent = button->parentWidget();
    if (parent && !parent->property(kKeep).toBool()) {
        parent->setProperty(kKeep, true);
        parent->installEventFilter(new CaptionWidthKeeper(parent));
    }
}
