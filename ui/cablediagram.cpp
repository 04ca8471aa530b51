// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/cablediagram.h"

#include <QPainter>
#include <QPainterPath>

CableDiagram::CableDiagram(QWidget* parent) : QWidget(parent) { setFixedSize(214, 106); }

namespace {
void text(QPainter& p, int x, int y, const QString& s) { p.drawText(QPoint(x, y), s); }

// A resistor as a small box between two points on a horizontal or vertical line.
void resistor(QPainter& p, QPointF a, QPointF b, const QString& label, QPointF labelAt) {
    const QPointF mid = (a + b) / 2;
    const bool horizontal = qFuzzyCompare(a.y(), b.y());
    const QRectF body = horizontal ? QRectF(mid.x() - 8, mid.y() - 3, 16, 6) : QRectF(mid.x() - 3, mid.y() - 8, 6, 16);
    if (horizontal) {
        p.drawLine(a, QPointF(body.left(), a.y()));
        p.drawLine(QPointF(body.right(), a.y()), b);
    } else {
        p.drawLine(a, QPointF(a.x(), body.top()));
        p.drawLine(QPointF(a.x(), body.bottom()), b);
    }
    p.fillRect(body, Qt::white);
    p.drawRect(body);
    if (!label.isEmpty()) p.drawText(labelAt, label);
}
}  // namespace

void CableDiagram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const QPen wire(Qt::black, 1);
    p.setPen(wire);

    // The adapter on the left, the microcontroller on the right.
    p.drawRect(2, 8, 44, 90);
    text(p, 6, 20, QStringLiteral("CH340"));
    text(p, 6, 44, QStringLiteral("RTS"));
    text(p, 6, 82, QStringLiteral("DTR"));
    p.drawRect(162, 8, 50, 90);
    text(p, 166, 20, QString::fromUtf8("单片机"));
    text(p, 166, 31, QStringLiteral("STM32"));
    text(p, 166, 52, QStringLiteral("BOOT0"));
    text(p, 166, 82, QStringLiteral("MCURST"));

    // RTS -> 1k -> base of the NPN transistor.
    const QPointF base(102, 41);
    resistor(p, QPointF(46, 41), QPointF(86, 41), QStringLiteral("1k"), QPointF(60, 36));
    p.drawLine(QPointF(86, 41), base);
    // Optional pull-up of the base (R1), dashed.
    p.save();
    p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    p.drawRect(QRectF(78, 4, 22, 34));
    p.restore();
    resistor(p, QPointF(89, 8), QPointF(89, 41), QString(), QPointF());
    p.drawText(QPointF(66, 24), QStringLiteral("R1"));
    p.drawEllipse(QPointF(89, 41), 1.5, 1.5);
    // Transistor: base bar, collector up to BOOT0, emitter (arrow) to ground.
    p.drawLine(QPointF(102, 33), QPointF(102, 49));
    p.drawLine(QPointF(102, 37), QPointF(114, 29));
    p.drawLine(QPointF(102, 45), QPointF(114, 53));
    QPainterPath arrow;
    arrow.moveTo(114, 53);
    arrow.lineTo(108, 52);
    arrow.lineTo(111, 48);
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::black);
    p.drawEllipse(QPointF(108, 41), 12, 12);
    p.drawLine(QPointF(114, 53), QPointF(114, 62));
    p.drawLine(QPointF(109, 62), QPointF(119, 62));  // ground
    p.drawLine(QPointF(111, 64), QPointF(117, 64));
    p.drawLine(QPointF(113, 66), QPointF(115, 66));
    // Collector to BOOT0, which has its own 1k pull-up.
    p.drawLine(QPointF(114, 29), QPointF(140, 29));
    p.drawLine(QPointF(140, 29), QPointF(140, 49));
    p.drawLine(QPointF(140, 49), QPointF(162, 49));
    p.drawEllipse(QPointF(140, 29), 1.5, 1.5);
    resistor(p, QPointF(140, 4), QPointF(140, 29), QStringLiteral("1k"), QPointF(144, 16));
    text(p, 126, 9, QStringLiteral("+"));

    // DTR -> 1N4148 (cathode towards DTR) -> reset pin.
    const qreal y = 79;
    p.drawLine(QPointF(46, y), QPointF(92, y));
    p.drawLine(QPointF(104, y), QPointF(162, y));
    QPainterPath diode;  // triangle pointing left, to the cathode bar
    diode.moveTo(92, y);
    diode.lineTo(104, y - 6);
    diode.lineTo(104, y + 6);
    diode.closeSubpath();
    p.fillPath(diode, Qt::black);
    p.drawLine(QPointF(92, y - 6), QPointF(92, y + 6));
    text(p, 84, y + 16, QStringLiteral("1N4148"));
}
