// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/elidedcombo.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

// Asks the style for the width of the closed box's edit field and shortens the current text to it
// with an ellipsis in the middle. Text that fits comes back unchanged.
QString ElidedComboBox::shownText() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(opt.currentText, Qt::ElideMiddle, field.width());
}

void ElidedComboBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    // The frame and arrow are drawn first; the label then goes over them with the shortened text
    // in place of the full one.
    opt.currentText = shownText();
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}
