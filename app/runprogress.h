// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress bar under the button row, and the status line beside it,
// for whatever takes long: a long run (file sending, programming) or a long
// conversion of received data.
#include <QElapsedTimer>
#include <cstdint>

class QProgressBar;
class QWidget;
class Sender;
class StatusPanels;

class RunProgress {
public:
    // layout: the widget whose layout holds the bar (laid out before a repaint).
    RunProgress(QProgressBar& bar, StatusPanels& status, QWidget& layout, const Sender& sender);

    // A long run began: the bar from 0.
    void began();
    // The run's file position and percent; the sent count with it.
    void progressed(uint64_t filePosition, int percent);
    // The run ended; siteText: the status line shows the site again.
    void ended(bool siteText);
    // A long conversion's percent, -1 when done. The bar appears only once
    // a conversion has lasted long enough to be seen.
    void conversion(int percent);

private:
    QProgressBar& bar_;
    StatusPanels& status_;
    QWidget& layout_;
    const Sender& sender_;
    QElapsedTimer conversionClock_;  // since the running conversion began
};
