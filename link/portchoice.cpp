// The port list, the menu of links and the link switch.
#include <QAbstractItemView>

#include "app/commainform.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "tx/filesender.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "link/comname.h"
#include "link/portlist.h"

namespace {
// Label23Click removes every action from this index on and adds one action per port, so menu
// action kFirstPortMenuEntry + i always stands for port-list entry i after a refresh.
constexpr int kFirstPortMenuEntry = 6;  // after refresh, separator, three links, separator
}  // namespace

void TForm1::wirePortChoice() {
    connect(ComComboBox1, QOverload<int>::of(&QComboBox::activated), this, Guarded([this] { ComComboBox1Change(); }));
    connect(N36, &QAction::triggered, this, Guarded([this] { Label23Click(); }));
    connect(TCPClient1, &QAction::triggered, this, Guarded([this] { TCPClient1Click(); }));
    connect(TCPServer1, &QAction::triggered, this, Guarded([this] { TCPServer1Click(); }));
    connect(UDP1, &QAction::triggered, this, Guarded([this] { UDP1Click(); }));
    for (QAction* placeholder : {COM11, COM21})
        connect(placeholder, &QAction::triggered, this, Guarded([this, placeholder] { MenuComItemClick(placeholder); }));
    // The two placeholder port actions carry tags 0 and 1, the same tags that the first two
    // refreshed port entries get, so MenuComItemClick treats them alike.
    COM11->setData(0);
    COM21->setData(1);
    // A mouse release on either control refreshes the list; returning false lets the widget still
    // see the event.
    for (QObject* refresh : std::initializer_list<QObject*>{Label23, Image2})
        OnEvent(refresh, QEvent::MouseButtonRelease, [this](QEvent*) {
            Label23Click();
            return false;
        });
    if (platform_.ports)
        connect(platform_.ports, &PortSystem::serialDeviceArrived, this, Guarded([this] { DeviceArrival(); }));
    // What a long run kept from the port is done once it lets go.
    connect(links_, &Links::released, this, Guarded([this] {
                // A switch or arrival that was deferred while a long run held the port is replayed
                // here; each flag is cleared before its handler runs, so a handler that finds the
                // port held again can set it anew.
                if (switchWhileHeld_) {
                    switchWhileHeld_ = false;
                    ComComboBox1Change();
                }
                if (arrivalWhileHeld_) {
                    arrivalWhileHeld_ = false;
                    DeviceArrival();
                }
            }));
}

// Leaves the selection as it is when nothing matches, and does not emit activated, so callers
// apply the change through ComComboBox1Change themselves.
void TForm1::SetListText(QComboBox* list, const QString& text) {
    const int i = list->findText(text, Qt::MatchFixedString);  // whole text, any case
    if (i >= 0) list->setCurrentIndex(i);
}

// Probes the ports afresh, fills the list with the ports followed by the three network links,
// rebuilds the menu's port entries, selects the entry for the current link and then applies it.
void TForm1::Label23Click() {
    PortSystem* ports = platform_.ports;
    ports->beginRefresh();
    const std::vector<std::string> p =
        BuildPortList([ports](const std::string& name) { return ports->probe(name); }, ports->friendlyNames(),
                      ports->registeredPorts());
    // For example, a longest entry of 20 bytes opens the list at least 130 pixels wide.
    ComComboBox1->view()->setMinimumWidth(DropDownWidth(p));

    ComComboBox1->clear();
    for (const std::string& entry : p) ComComboBox1->addItem(GbkToQ(entry));
    ComComboBox1->addItems({QStringLiteral("TCPClient"), QStringLiteral("TCPServer"), QStringLiteral("UDP")});

    // The actions from kFirstPortMenuEntry on are the previous refresh's ports; removing them
    // keeps the menu's fixed head.
    const QList<QAction*> old = N1Menu->actions();
    for (int i = kFirstPortMenuEntry; i < old.size(); ++i) {
        N1Menu->removeAction(old[i]);
        old[i]->deleteLater();
    }
    for (size_t i = 0; i < p.size(); ++i) {
        QAction* a = N1Menu->addAction(GbkToQ(p[i]));
        a->setCheckable(true);
        a->setData(static_cast<int>(i));  // the tag: index in the port list
        connect(a, &QAction::triggered, this, Guarded([this, a] { MenuComItemClick(a); }));
    }

    // A serial link with ports selects the open port's entry, or entry 0 when it is gone. A serial
    // link with no ports switches to TCPClient unless the port is held. Otherwise the list shows
    // the network link, with the mode clamped to 1..3, so a held serial mode with no ports shows
    // TCPClient.
    if (links_->mode() == 0 && !p.empty()) {
        const int i = EntryForPort(p, ComPort->portName());
        ComComboBox1->setCurrentIndex(i);
        // With p non-empty, i lies in 0..p.size()-1, so this is one of the actions just added.
        N1Menu->actions()[kFirstPortMenuEntry + i]->setChecked(true);
    } else if (links_->mode() == 0 && !links_->held()) {
        links_->setMode(Links::TcpClient);  // no serial port to choose
        SetListText(ComComboBox1, QStringLiteral("TCPClient"));
    } else {
        static const char* const links[] = {"TCPClient", "TCPServer", "UDP"};
        SetListText(ComComboBox1, QString::fromLatin1(links[std::clamp(links_->mode(), 1, 3) - 1]));
    }
    // Applied even when the selection did not move, so the panels and menu checks follow the new
    // list.
    ComComboBox1Change();
}

void TForm1::ComComboBox1Change() {
    // While a long run holds the port, this only records the switch; the released handler calls
    // back here.
    if (links_->held()) {
        // A long run owns the port: ask it to end, switch when it has.
        links_->requestStop();
        switchWhileHeld_ = true;
        return;
    }
    const std::string text = QToGbk(ComComboBox1->currentText());
    const QList<QAction*> entries = N1Menu->actions();
    // From index 2 on, the three link entries and every port entry lose their check.
    for (int i = 2; i < entries.size(); ++i) entries[i]->setChecked(false);
    // Any text other than the three link names is a serial port; its menu entries are matched by
    // ExtractComName, so an entry carrying a description still gets checked.
    const int mode = LinkModeOfEntry(text);
    if (mode == 1) TCPClient1->setChecked(true);
    else if (mode == 2) TCPServer1->setChecked(true);
    else if (mode == 3) UDP1->setChecked(true);
    else
        for (int i = kFirstPortMenuEntry; i < entries.size(); ++i)
            if (ExtractComName(QToGbk(entries[i]->text())) == ExtractComName(text)) entries[i]->setChecked(true);

    // The old link is stopped and automatic sending ended before the mode changes, so nothing of
    // the previous link runs under the new one.
    PanelCom->hide();
    PanelNet->hide();
    links_->requestStop();
    stopAutoSending();
    links_->setMode(mode);
    // For a serial link only the port name is set here; the port is not opened.
    if (links_->mode() == 0) {
        PanelCom->show();
        const std::string name = ExtractComName(text);
        if (name != ComPort->portName()) reopenOnArrival_.clear();  // the user moved on
        ComPort->setPortName(name);
        return;
    }
    // A network link forgets any serial port waiting to be reopened and enables sending and the
    // connect button.
    reopenOnArrival_.clear();
    PanelNet->show();
    fileSender_->setSendEnabled(true);
    sendPanel_->setSendEnabled(true);
    Connect->setEnabled(true);
    prepareNetworkLink();
}

// The action's tag indexes the port list. For example, tag 2 checks action 6 + 2 = 8 and selects
// its text in the list. A tag past the menu's end only re-applies the current list entry.
void TForm1::MenuComItemClick(QAction* entry) {
    const QList<QAction*> entries = N1Menu->actions();
    for (int i = 2; i < entries.size(); ++i) entries[i]->setChecked(false);
    const int tag = entry->data().toInt();
    if (kFirstPortMenuEntry + tag < entries.size()) {
        QAction* a = entries[kFirstPortMenuEntry + tag];
        a->setChecked(true);
        SetListText(ComComboBox1, a->text());
    }
    ComComboBox1Change();
}

namespace {
// Shared by the three link entries: it clears the checks from index 2, selects the link's name in
// the list, checks its own entry and applies the choice.
void chooseNetworkEntry(TForm1* f, QAction* item, const char* text) {
    const QList<QAction*> entries = f->N1Menu->actions();
    for (int i = 2; i < entries.size(); ++i) entries[i]->setChecked(false);
    TForm1::SetListText(f->ComComboBox1, QString::fromLatin1(text));
    item->setChecked(true);
    f->ComComboBox1Change();
}
}  // namespace

void TForm1::TCPClient1Click() { chooseNetworkEntry(this, TCPClient1, "TCPClient"); }
void TForm1::TCPServer1Click() { chooseNetworkEntry(this, TCPServer1, "TCPServer"); }
void TForm1::UDP1Click() { chooseNetworkEntry(this, UDP1, "UDP"); }

void TForm1::DeviceArrival() {
    if (links_->held()) {
        arrivalWhileHeld_ = true;
        return;
    }
    Label23Click();
    // Open failures are swallowed so that a device arrival never ends in an exception.
    auto reopen = [this] {
        try {
            openPortWithLines();
        } catch (const std::exception&) {
            // the port may stay closed; the open button shows it
        }
    };
    // A port that is still open is closed and opened again; an error from the close is ignored so
    // that the reopen is still tried.
    if (ComPort->connected()) {
        try {
            ComPort->close();
        } catch (const std::exception&) {
        }
        reopen();
    } else if (links_->mode() == 0 && !reopenOnArrival_.empty() && reopenOnArrival_ == ComPort->portName()) {
        // Linux closes a port whose device goes away; its return reopens it.
        reopen();
        // The pending name is cleared only when the reopen worked, so a later arrival of the
        // device can try again.
        if (ComPort->connected()) reopenOnArrival_.clear();
    }
}

// Nothing happens when no list entry has the port name comName.
void TForm1::openFromCommandLine(const std::string& comName, int32_t baud) {
    for (int i = 0; i < ComComboBox1->count(); ++i) {
        if (ExtractComName(QToGbk(ComComboBox1->itemText(i))) != comName) continue;
        // The port and rate are this run's: the stored ones are saved back
        // unless the user picks others in the window.
        sessionLink_ = {linkSettingValue(), std::string()};
        // A baud of 0 or less keeps the current rate and records no baud pair.
        if (baud > 0) sessionBaud_ = {baudSettingValue(), std::string()};
        ComComboBox1->setCurrentIndex(i);
        ComComboBox1Change();
        if (baud > 0) applyBaudSetting(std::to_string(baud));
        sessionLink_->second = linkSettingValue();
        if (sessionBaud_) sessionBaud_->second = baudSettingValue();
        openPortAsUser();
        return;
    }
}
