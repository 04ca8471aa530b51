// The main window's side of the waveform window: the menu entry and the
// live refresh from the tick.
#include "app/commainform.h"
#include "base/handlers.h"
#include "wave/form2.h"

namespace {
}

void TForm1::wireWaveform() {
    Form2 = new TForm2(*platform_.dialogs, rxLog_, this);
    Form2->hide();
    connect(BitBtn1, &QAction::triggered, this, Guarded([this] { BitBtn1Click(); }));
}

void TForm1::BitBtn1Click() {
    if (Form2->isVisible()) {
        Form2->hide();
        return;
    }
    Form2->show();
    Form2->BitBtn1Click();
}
