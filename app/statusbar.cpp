// SPDX-License-Identifier: GPL-3.0-or-later
// The 100 ms tick: status bar panels, colours and option highlights.
#include <QPalette>

#include "app/commainform.h"
#include "help/newsroom.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "tx/sendpanel.h"
#include "rx/capture.h"
#include "rx/receiver.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "script/scriptsocket.h"
#include "decode/decoderoom.h"
#include "base/handlers.h"
#include "link/serialsettings.h"
#include "ui/panels.h"
#include "wave/form2.h"

void TForm1::wireStatusBar() {
    connect(ui_.Refresh100msTimer, &QTimer::timeout, this, Guarded([this] { Rfreues100msTimer(); }));
    for (QWidget* w : std::initializer_list<QWidget*>{ui_.Panel1, ui_.Panel4, ui_.Panel5}) {
        w->setMouseTracking(true);
        OnEvent(w, QEvent::MouseMove, [this](QEvent*) {
            news_->PanelsMouseMove();
            return false;
        });
    }
}

void TForm1::Rfreues100msTimer() {
    TickCounter += 1;
    if (TickCounter % 5 == 0) Form2->tick();
    if (TickCounter == 10) TickCounter = 0;

    const std::string serialLine = serialPanel_->statusLine();
    const std::string link = links_->mode() != Links::Serial ? networkPanel_->netStatusText() : serialLine;
    ui_.StatusBar1->setPanelText(3, GbkToQ(link));
    ui_.StatusBar1->setPanelText(2, QStringLiteral("R:%1").arg(rxLog_.count()));
    ui_.StatusBar1->setPanelText(1, QStringLiteral("S:%1").arg(sender_->sentCount()));
    ui_.StatusBar1->setPanelText(4, GbkToQ(serialPanel_->modemLines()));
    // The optional panel: what runs beside the link.
    QStringList extras;
    for (const QString& t : {script_->statusText(), decode_->statusText()})
        if (!t.isEmpty()) extras << t;
    ui_.StatusBar1->setPanelText(5, extras.join(QStringLiteral("  ")));

    // The bar warms up as the receive log grows towards a slow window.
    const QColor face = palette().color(QPalette::Button);
    QColor bar = face;
    if (rxLog_.count() > 2000000) bar = QColor(255, 99, 71);
    else if (rxLog_.count() > 1000000) bar = QColor(255, 160, 122);
    else if (rxLog_.count() > 500000) bar = QColor(255, 218, 185);
    else if (rxLog_.count() > 200000) bar = QColor(255, 235, 205);
    ui_.StatusBar1->setBackground(bar);

    // Options that change what is sent or shown stand out in yellow.
    sendPanel_->markOptions(face);
    receiver_->markOptions(face);
    capture_->markOption(face);
}

