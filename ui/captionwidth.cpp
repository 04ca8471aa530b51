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

// A new caption asks the layout of the button's parent to run again: the
// request passes here first, so the widths are right when the layout runs.
class CaptionWidthKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::LayoutRequest:
                for (QPushButton* b : watched->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                    if (b->property(kKeep).toBool()) fit(b);
                break;
            case QEvent::Show:
            case QEvent::FontChange:
                if (auto* b = qobject_cast<QPushButton*>(watched)) fit(b);
                break;
            default:
                break;
        }
        return false;
    }
};
}  // namespace

void KeepWidthToCaption(QPushButton* button) {
    button->setProperty(kKeep, true);
    fit(button);
    auto* keeper = new CaptionWidthKeeper(button);
    button->installEventFilter(keeper);
    if (QWidget* parent = button->parentWidget()) {
        if (!parent->property(kKeep).toBool()) {
            parent->setProperty(kKeep, true);
            parent->installEventFilter(new CaptionWidthKeeper(parent));
        }
    }
}
