// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/helproom.h"

#include <QAction>
#include <QPushButton>

#include "base/console.h"
#include "base/handlers.h"
#include "base/services.h"
#include "help/helptexts.h"

// The eight menu actions are bound through a table of member-function pointers, so one lambda
// shape, calling (this->*h)(), serves every entry. The button is bound on its own because it emits
// clicked rather than triggered. Every slot is wrapped in Guarded.
HelpRoom::HelpRoom(const Controls& c, Console& console, Dialogs& dialogs, QObject* parent)
    : QObject(parent), console_(console), dialogs_(dialogs) {
    const struct {
        QAction* entry;
        void (HelpRoom::*handler)();
    } entries[] = {{c.N17, &HelpRoom::MenuHelpClick}, {c.N20, &HelpRoom::N20Click}, {c.N18, &HelpRoom::N18Click},
                   {c.N19, &HelpRoom::N19Click},      {c.N33, &HelpRoom::N33Click}, {c.N13, &HelpRoom::N13Click},
                   {c.N14, &HelpRoom::N14Click},      {c.N16, &HelpRoom::N16Click}};
    for (const auto& e : entries)
        connect(e.entry, &QAction::triggered, this, Guarded([this, h = e.handler] { (this->*h)(); }));
    connect(c.BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
}

// Only the usage text also moves focus to the console. N20, N18 and N33 replace the console text
// and leave focus where it was.
void HelpRoom::MenuHelpClick() {
    console_.setText(LoadHelpText(HelpText::Usage));
    console_.focus();
}
void HelpRoom::N20Click() { console_.setText(LoadHelpText(HelpText::Questions)); }
void HelpRoom::N18Click() { console_.setText(LoadHelpText(HelpText::History)); }
void HelpRoom::N33Click() { console_.setText(LoadHelpText(HelpText::Support)); }
// This handler and the four below show their text in a message box, so the console text is left
// untouched.
void HelpRoom::N19Click() { dialogs_.message(LoadHelpText(HelpText::About)); }
void HelpRoom::N13Click() { dialogs_.message(LoadHelpText(HelpText::SerialHelp)); }
void HelpRoom::N14Click() { dialogs_.message(LoadHelpText(HelpText::DisplayHelp)); }
void HelpRoom::N16Click() { dialogs_.message(LoadHelpText(HelpText::TerminalHelp)); }
void HelpRoom::BitBtn2Click() { dialogs_.message(LoadHelpText(HelpText::MultiStringHelp)); }
