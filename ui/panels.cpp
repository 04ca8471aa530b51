// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/panels.h"

#include <QMouseEvent>
#include <QPainter>

// Six labels, each starting with a designed width of 80 until setPanelWidth changes it.
StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent) {
    for (size_t i = 0; i < panels_.size(); ++i) {
        auto* l = new QLabel(this);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panels_[i] = l;
        widths_[i] = 80;
    }
    setFixedHeight(20);
    setAutoFillBackground(true);
    // background_ starts as an invalid colour, so this first call always passes setBackground's
    // equality check and sets the palette.
    setBackground(palette().color(QPalette::Button));
}

void StatusPanels::setPanelText(int i, const QString& text) {
    QLabel* l = panels_[static_cast<size_t>(i)];
    // The same text again costs neither a relayout nor a repaint.
    if (l->text() == text) return;
    // The link's line takes what the others leave: only their widths move panels.
    const bool moves = i != kFlexiblePanel && neededWidth(i, text) != neededWidth(i, l->text());
    l->setText(text);
    if (moves) layoutPanels();
}

int StatusPanels::neededWidth(int i, const QString& text) const {
    // An empty optional panel needs no room; layoutPanels then hides it.
    if (i == kOptionalPanel && text.isEmpty()) return 0;
    // The text, the frame and a little air; never less than the design's width.
    const int frame = 2 * panels_[static_cast<size_t>(i)]->frameWidth() + 8;
    // Example: frameWidth 1 gives a frame of 10; a text 100 px wide then needs 110, more than the
    // designed 80. A text 50 px wide needs 60, so 80 is used.
    return std::max(widths_[static_cast<size_t>(i)], fontMetrics().horizontalAdvance(text) + frame);
}
QString StatusPanels::panelText(int i) const { return panels_[static_cast<size_t>(i)]->text(); }
void StatusPanels::setPanelWidth(int i, int width) {
    widths_[static_cast<size_t>(i)] = width;
    // The new width takes effect at once.
    layoutPanels();
}
int StatusPanels::panelWidth(int i) const { return widths_[static_cast<size_t>(i)]; }

void StatusPanels::layoutPanels() {
    // Each panel as wide as its text needs (at least its designed width);
    // the link's line takes what is left, and the last panel stays at the
    // right end, inside the window.
    std::array<int, 6> w{};
    int fixed = 0;
    for (size_t i = 0; i < panels_.size(); ++i) {
        w[i] = neededWidth(static_cast<int>(i), panels_[i]->text());
        if (static_cast<int>(i) != kFlexiblePanel) fixed += w[i];
    }
    // When the other panels need more than the bar's width, the flexible panel gets 0 and is
    // hidden.
    w[kFlexiblePanel] = std::max(width() - fixed, 0);
    int x = 0;
    for (size_t i = 0; i < panels_.size(); ++i) {
        // Each label sits inset 1 px in its slot, which leaves a gap of 2 px between neighbours
        // and 1 px above and below.
        panels_[i]->setGeometry(x, 1, std::max(w[i] - 2, 0), height() - 2);
        // A zero-width slot hides its label instead of drawing an empty frame.
        panels_[i]->setVisible(w[i] > 0);
        x += w[i];
    }
}

// Recomputed from the current texts, so the window's minimum width follows the widest texts.
QSize StatusPanels::minimumSizeHint() const {
    int total = 0;
    for (size_t i = 0; i < panels_.size(); ++i)
        if (static_cast<int>(i) != kFlexiblePanel) total += neededWidth(static_cast<int>(i), panels_[i]->text());
    return {total, height()};
}

void StatusPanels::resizeEvent(QResizeEvent*) { layoutPanels(); }

void StatusPanels::setBackground(const QColor& c) {
    // The equality check keeps repeated calls with the same colour from resetting the palette.
    if (c == background_) return;
    background_ = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c);
    setPalette(pal);
}

void StatusPanels::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onClick) onClick();
}

ComLed::ComLed(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

void ComLed::setLit(bool on) {
    // Repaints only when the state really changes.
    if (lit_ == on) return;
    lit_ = on;
    update();
}

void ComLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    // Bright red when lit, dark red when not, in a circle 2 px inside the widget.
    p.setBrush(lit_ ? QColor(255, 0, 0) : QColor(110, 0, 0));
    p.drawEllipse(QRectF(2, 2, width() - 4, height() - 4));
}

VSplitter::VSplitter(QWidget* target, QWidget* parent) : QWidget(parent), target_(target) {
    setFixedWidth(3);
    setCursor(Qt::SplitHCursor);
}

void VSplitter::mousePressEvent(QMouseEvent* e) {
    dragging_ = true;
    // Global coordinates are used, so the bar's own movement while the target resizes does not
    // disturb the measurement.
    pressX_ = static_cast<int>(e->globalPosition().x());
    pressWidth_ = target_->width();
}

void VSplitter::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    // Dragging left widens the target. Example: pressed at x 500 with width 300, the mouse at 450
    // gives 350.
    int w = pressWidth_ - (static_cast<int>(e->globalPosition().x()) - pressX_);
    // Kept between 120 and the parent's width minus 60; when the parent is narrower than 180, the
    // upper bound is raised to 120, so std::clamp still gets lo ≤ hi.
    w = std::clamp(w, 120, std::max(120, parentWidget()->width() - 60));
    target_->setFixedWidth(w);
    if (onMoved) onMoved();
}

void VSplitter::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

const QColor kOptionYellow(255, 255, 0);

// Changes a widget's background only when it differs (the tick runs 10 times a second).
void SetWidgetBackground(QWidget* w, const QColor& c) {
    // The last colour set is kept as a dynamic property on the widget; an invalid QVariant means
    // this is the first call.
    QVariant cur = w->property("veltoBackground");
    if (cur.isValid() && cur.value<QColor>() == c) return;
    w->setProperty("veltoBackground", c);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Base, c);
    // Window, Base and Button together colour plain containers, edits and buttons alike.
    pal.setColor(QPalette::Button, c);
    w->setPalette(pal);
}

