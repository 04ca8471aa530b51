// The help commands: four texts replace the receive window, six are shown
// in a message box. The texts themselves are resources (help/texts).
#include "app/commainform.h"
#include "base/handlers.h"
#include "help/helptexts.h"
#include "ui/receiveview.h"

namespace {
}

// Connects the eight help menu actions and BitBtn2 to their handlers, each handler wrapped by
// Guarded.
void TForm1::wireHelp() {
    const struct {
        QAction* entry;
        void (TForm1::*handler)();
    } entries[] = {{N17, &TForm1::MenuHelpClick}, {N20, &TForm1::N20Click}, {N18, &TForm1::N18Click},
                   {N19, &TForm1::N19Click},      {N33, &TForm1::N33Click}, {N13, &TForm1::N13Click},
                   {N14, &TForm1::N14Click},      {N16, &TForm1::N16Click}};
    for (const auto& e : entries)
        connect(e.entry, &QAction::triggered, this, Guarded([this, h = e.handler] { (this->*h)(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
}

// Usage, Questions, History and Support replace the receive window's text. Only Usage also moves
// the focus to it.
void TForm1::MenuHelpClick() {
    Memo->setGbkText(LoadHelpText(HelpText::Usage));
    Memo->setFocus();
}
void TForm1::N20Click() { Memo->setGbkText(LoadHelpText(HelpText::Questions)); }
void TForm1::N18Click() { Memo->setGbkText(LoadHelpText(HelpText::History)); }
void TForm1::N33Click() { Memo->setGbkText(LoadHelpText(HelpText::Support)); }
// About and the serial, display, terminal and multi-string help texts are shown in a message box.
void TForm1::N19Click() { platform_.dialogs->message(LoadHelpText(HelpText::About)); }
void TForm1::N13Click() { platform_.dialogs->message(LoadHelpText(HelpText::SerialHelp)); }
void TForm1::N14Click() { platform_.dialogs->message(LoadHelpText(HelpText::DisplayHelp)); }
void TForm1::N16Click() { platform_.dialogs->message(LoadHelpText(HelpText::TerminalHelp)); }
void TForm1::BitBtn2Click() { platform_.dialogs->message(LoadHelpText(HelpText::MultiStringHelp)); }
