// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/runprogress.h"

#include <QLayout>
#include <QProgressBar>
#include <QString>

#include "app/commainform.h"
#include "tx/sender.h"
#include "ui/panels.h"

RunProgress::RunProgress(QProgressBar& bar, StatusPanels& status, QWidget& layout, const Sender& sender)
    : bar_(bar), status_(status), layout_(layout), sender_(sender) {}

void RunProgress::began() {
    bar_.setValue(0);
    bar_.show();
}

void RunProgress::progressed(uint64_t filePosition, int percent) {
    status_.setPanelText(1, QStringLiteral("S:%1").arg(sender_.sentCount()));
    status_.setPanelText(0, QStringLiteral("File:%1").arg(filePosition));
    bar_.setValue(percent);
}

void RunProgress::ended(bool siteText) {
    bar_.hide();
    if (siteText) status_.setPanelText(0, QLatin1String(TForm1::kSiteText));
}

void RunProgress::conversion(int percent) {
    constexpr int kProgressDelayMs = 200;  // a conversion shows its progress after this
    // Nothing else runs meanwhile, and a show and hide per chunk would make
    // the window under it repaint for nothing, chunk after chunk.
    if (percent < 0) {
        conversionClock_.invalidate();
        bar_.hide();
        return;
    }
    if (percent == 0) conversionClock_.start();
    bar_.setValue(percent);
    if (bar_.isHidden() && conversionClock_.isValid() && conversionClock_.elapsed() >= kProgressDelayMs) {
        bar_.show();
        if (layout_.layout()) layout_.layout()->activate();
        bar_.repaint();
    }
}
