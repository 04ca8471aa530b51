// SPDX-License-Identifier: GPL-3.0-or-later
// The port list, the link switch and device arrival, on fake ports.
#include <QAbstractItemView>
#include <QTest>

#include "tests/formfixture.h"
#include "ui/elidedcombo.h"
#include "tests/support/find.h"

namespace {
// The helpers read back the port list ComComboBox1 item by item, and the texts of the checked
// entries in menu N1.
struct LinkChoice : FormFixture {
    std::vector<QString> listItems() const {
        std::vector<QString> v;
        for (int i = 0; i < Find<QComboBox>(*form, "ComComboBox1")->count(); ++i) v.push_back(Find<QComboBox>(*form, "ComComboBox1")->itemText(i));
        return v;
    }
    std::vector<QString> checkedMenuEntries() const {
        std::vector<QString> v;
        for (QAction* a : Find<QMenu>(*form, "N1")->actions())
            if (a->isChecked()) v.push_back(a->text());
        return v;
    }
};
}  // namespace

// A refresh through N36 lists the present ports, then the three network links. A friendly name
// such as "USB-SERIAL CH340 (COM3)" becomes the port name followed by the description without its
// bracket. Menu N1 has 9 entries with the three ports at 6 to 8, and COM10's entry carries 2, its
// index in the list.
TEST_F(LinkChoice, RefreshBuildsListAndMenu) {
    fake.ports.present = {{"COM1", ProbeResult::InUse}, {"COM3", ProbeResult::Opened}, {"COM10", ProbeResult::Opened}};
    fake.ports.friendly = {"USB-SERIAL CH340 (COM3)"};
    fake.ports.registered = {"COM1", "COM3", "COM10"};
    Find<QAction>(*form, "N36")->trigger();
    EXPECT_EQ(listItems(), (std::vector<QString>{"COM1", "COM3 USB-SERIAL CH340", "COM10", "TCPClient", "TCPServer", "UDP"}));
    const QList<QAction*> menu = Find<QMenu>(*form, "N1")->actions();
    ASSERT_EQ(menu.size(), 9);
    EXPECT_EQ(menu[6]->text(), "COM1");
    EXPECT_EQ(menu[7]->text(), "COM3 USB-SERIAL CH340");
    EXPECT_EQ(menu[8]->data().toInt(), 2);
    // COM1 is selected even though its probe reported it in use.
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->currentText(), "COM1") << "the port's name selects its entry";
    EXPECT_EQ(checkedMenuEntries(), (std::vector<QString>{"COM1"}));
    EXPECT_EQ(form->links().mode(), Links::Serial);
    EXPECT_FALSE(Find<QWidget>(*form, "PanelCom")->isHidden());

    // The menu chooses a port like the list does.
    Find<QMenu>(*form, "N1")->actions()[8]->trigger();
    // Triggering the menu entry selects the list item, renames the fake port and moves the single
    // check mark.
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->currentText(), "COM10");
    EXPECT_EQ(fake.serial.portName(), "COM10");
    EXPECT_EQ(checkedMenuEntries(), (std::vector<QString>{"COM10"}));
}

// Refreshing through Label23Click while COM1 is open keeps COM1 selected and the port connected.
TEST_F(LinkChoice, RefreshKeepsTheOpenPortSelected) {
    fake.ports.present = {{"COM1", ProbeResult::InUse}, {"COM10", ProbeResult::Opened}, {"COM11", ProbeResult::Opened}};
    form->serialPanel().Label23Click();
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentIndex(0);
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(fake.serial.connected());
    form->serialPanel().Label23Click();
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->currentText(), "COM1");
    EXPECT_TRUE(fake.serial.connected());
}

// With no port present or registered, the timer handler's refresh falls back to the TCP client and
// shows the network panel. The 100 ms handler then copies the network status text into panel 3.
TEST_F(LinkChoice, NoPortsChoosesTheTcpClient) {
    fake.ports.present.clear();
    fake.ports.registered.clear();
    form->news().getNEWSTimerTimer();
    EXPECT_EQ(form->links().mode(), Links::TcpClient);
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->currentText(), "TCPClient");
    EXPECT_TRUE(Find<QWidget>(*form, "PanelCom")->isHidden());
    EXPECT_FALSE(Find<QWidget>(*form, "PanelNet")->isHidden());
    EXPECT_EQ(Find<QPushButton>(*form, "Connect")->text(), QString::fromUtf8("连接"));
    EXPECT_TRUE(form->networkPanel().netStatusText().rfind(G("TCPClient 本机("), 0) == 0) << form->networkPanel().netStatusText();
    form->Rfreues100msTimer();
    EXPECT_EQ(Find<StatusPanels>(*form, "StatusBar1")->panelText(3), GbkToQ(form->networkPanel().netStatusText()));
}

// Each switch through the list or the menu moves the menu's check mark and sets which address
// fields can be edited: UDP enables both, the TCP server only the local port, and the TCP client
// not the local port.
TEST_F(LinkChoice, ChoosingLinksFromTheListAndMenu) {
    form->serialPanel().Label23Click();
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    const int udp = Find<QComboBox>(*form, "ComComboBox1")->findText("UDP");
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentIndex(udp);
    form->serialPanel().ComComboBox1Change();
    EXPECT_EQ(form->links().mode(), Links::Udp);
    EXPECT_EQ(checkedMenuEntries(), (std::vector<QString>{"UDP"}));
    EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked()) << "a link switch stops automatic sending";
    EXPECT_TRUE(form->links().stopRequested());
    EXPECT_TRUE(Find<QLineEdit>(*form, "remoteIP")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(*form, "localPort")->isEnabled());

    Find<QAction>(*form, "TCPServer1")->trigger();
    EXPECT_EQ(form->links().mode(), Links::TcpServer);
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->currentText(), "TCPServer");
    EXPECT_EQ(checkedMenuEntries(), (std::vector<QString>{"TCPServer"}));
    EXPECT_EQ(Find<QPushButton>(*form, "Connect")->text(), QString::fromUtf8("侦听"));
    EXPECT_FALSE(Find<QLineEdit>(*form, "remoteIP")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(*form, "localPort")->isEnabled());

    Find<QAction>(*form, "TCPClient1")->trigger();
    EXPECT_EQ(form->links().mode(), Links::TcpClient);
    EXPECT_FALSE(Find<QLineEdit>(*form, "localPort")->isEnabled());

    Find<QComboBox>(*form, "ComComboBox1")->setCurrentIndex(1);  // COM3
    form->serialPanel().ComComboBox1Change();
    EXPECT_EQ(form->links().mode(), Links::Serial);
    EXPECT_EQ(checkedMenuEntries(), (std::vector<QString>{"COM3"}));
    EXPECT_EQ(fake.serial.portName(), "COM3");
    EXPECT_FALSE(Find<QWidget>(*form, "PanelCom")->isHidden());
    EXPECT_TRUE(Find<QWidget>(*form, "PanelNet")->isHidden());
}

// Choosing UDP while the serial port is open closes the port and leaves Send and Connect enabled.
TEST_F(LinkChoice, ChoosingANetworkLinkClosesTheSerialPort) {
    form->serialPanel().Label23Click();
    openPort();
    Find<QAction>(*form, "UDP1")->trigger();
    EXPECT_FALSE(fake.serial.connected());
    EXPECT_TRUE(Find<QPushButton>(*form, "Button_Send")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*form, "Connect")->isEnabled());
}

// SetListText matches entries regardless of case; a text without a matching entry keeps the
// current selection.
TEST_F(LinkChoice, SetListTextIgnoresCaseAndUnknownTexts) {
    form->serialPanel().Label23Click();
    SerialPanel::SetListText(Find<QComboBox>(*form, "ComComboBox1"), "udp");
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->currentText(), "UDP");
    SerialPanel::SetListText(Find<QComboBox>(*form, "ComComboBox1"), "COM99");
    EXPECT_EQ(Find<QComboBox>(*form, "ComComboBox1")->currentText(), "UDP");
}

// A device arrival refreshes the list once. An open port is closed and reopened at 115200 with DTR
// and RTS driven from their boxes. A failed reopen leaves the port closed and shows no dialog.
TEST_F(LinkChoice, DeviceArrivalRefreshesAndReopensTheOpenPort) {
    form->serialPanel().Label23Click();
    openPort();
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    Find<QCheckBox>(*form, "CheckBox2")->setChecked(false);  // the reopen drives RTS from its box
    fake.serial.log.clear();
    const int before = fake.ports.refreshes;
    fake.ports.arrive();
    EXPECT_EQ(fake.ports.refreshes, before + 1);
    EXPECT_TRUE(fake.serial.connected());
    EXPECT_EQ(fake.serial.log, (std::vector<std::string>{"close", "rate 115200", "open COM3", "DTR=1", "RTS=0"}));
    EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked()) << "the refresh stops automatic sending";

    // Errors while reopening are swallowed.
    fake.serial.failOpen = true;
    fake.ports.arrive();
    EXPECT_FALSE(fake.serial.connected());
    EXPECT_TRUE(fake.dialogs.messages.empty());
}

// A port lost while open is reopened when a device arrives, but not after the user has closed it
// or chosen another port.
TEST_F(LinkChoice, APortLostWhileOpenComesBackWithItsDevice) {
    form->serialPanel().Label23Click();
    openPort();
    fake.serial.loseDevice();
    ASSERT_FALSE(fake.serial.connected());
    fake.ports.arrive();
    EXPECT_TRUE(fake.serial.connected()) << "reopened when its device returns";

    // Not after the user closed it, or chose another port.
    fake.serial.loseDevice();
    Find<QPushButton>(*form, "Button_Open")->click();  // the user opens it again
    Find<QPushButton>(*form, "Button_Open")->click();  // and closes it
    fake.ports.arrive();
    EXPECT_FALSE(fake.serial.connected());

    openPort();
    fake.serial.loseDevice();
    // Choosing COM1 drops the pending reopen of COM3.
    Find<QComboBox>(*form, "ComComboBox1")->setCurrentIndex(0);  // COM1
    form->serialPanel().ComComboBox1Change();
    fake.ports.arrive();
    EXPECT_FALSE(fake.serial.connected());
}

// clearStop runs first, so the stop request checked inside the hold comes from the switch that was
// put off. Inside the LinkHold scope, an arrival and a switch to the TCP client leave the port and
// the log untouched, and the holder's own writes still go out. Leaving the scope makes the switch
// that waited.
TEST_F(LinkChoice, AHeldLinkKeepsThePortUntilReleased) {
    form->serialPanel().Label23Click();
    openPort();
    Find<QCheckBox>(*form, "CheckBox3")->setChecked(true);
    fake.serial.log.clear();
    form->links().clearStop();
    {
        LinkHold hold(form->links());
        // A device arrives and the user picks the TCP client: the port stays.
        fake.ports.arrive();
        Find<QAction>(*form, "TCPClient1")->trigger();
        EXPECT_TRUE(fake.serial.connected());
        EXPECT_TRUE(fake.serial.log.empty()) << fake.serial.log.front();
        EXPECT_EQ(form->links().mode(), Links::Serial);
        EXPECT_TRUE(form->links().stopRequested()) << "the run is asked to end";
        // Its own writes still go out.
        form->links().write("run");
        EXPECT_EQ(fake.serial.written, "run");
    }
    // Released: the switch that waited is made.
    EXPECT_EQ(form->links().mode(), Links::TcpClient);
    EXPECT_FALSE(fake.serial.connected());
    EXPECT_TRUE(Find<QWidget>(*form, "PanelCom")->isHidden());
    EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox3")->isChecked());
}

// Bytes from the fake port, including a NUL, reach the received signal and the raw log as one
// chunk. The port's input buffer is emptied as soon as they arrive.
TEST_F(LinkChoice, EveryLinkPushesItsBytesThroughOneSignal) {
    form->serialPanel().Label23Click();
    openPort();
    std::vector<std::string> got;
    QObject::connect(&form->links(), &Links::received, [&](const std::string& b) { got.push_back(b); });
    fake.serial.arrive(std::string("a\0b", 3));
    EXPECT_EQ(got, (std::vector<std::string>{std::string("a\0b", 3)}));
    EXPECT_EQ(form->receiveLog().rawLog(), std::string("a\0b", 3));
    EXPECT_TRUE(fake.serial.input.empty()) << "read when it arrived";
}

// For both languages, chosen with CheckBox18, and each network link, the Connect button's text
// must be right just after the switch. It must also be right after saving, restarting and
// refreshing the list with N36.
TEST_F(LinkChoice, TheConnectButtonNamesItsLinkInBothLanguagesAfterASwitchAndAfterAStart) {
    const struct {
        const char* entry;
        const char* english;
        const char* chinese;
    } links[] = {{"TCPClient1", "Connect", "连接"}, {"TCPServer1", "listen", "侦听"}, {"UDP1", "Connect", "连接"}};
    for (bool english : {false, true}) {
        for (const auto& l : links) {
            SCOPED_TRACE(std::string(l.entry) + (english ? " English" : " Chinese"));
            Find<QCheckBox>(*form, "CheckBox18")->setChecked(english);
            Find<QAction>(*form, l.entry)->trigger();
            const QString expected = QString::fromUtf8(english ? l.english : l.chinese);
            EXPECT_EQ(Find<QPushButton>(*form, "Connect")->text(), expected) << "after the switch";
            Find<QPushButton>(*form, "saveconfig")->click();
            restart();
            Find<QAction>(*form, "N36")->trigger();  // the start-up's list refresh applies the stored link
            EXPECT_EQ(Find<QPushButton>(*form, "Connect")->text(), expected) << "after a start";
        }
    }
}

// With long friendly names, the open popup must be at least as wide as every entry's text in the
// view's font. The closed box elides its text in the middle and keeps the whole entry as its
// tooltip.
TEST_F(LinkChoice, TheOpenListShowsEveryEntryWhole) {
    fake.ports.present = {{"COM1", ProbeResult::Opened}, {"COM33", ProbeResult::Opened}};
    fake.ports.friendly = {"ttyS0 serial8250 16550A UART (COM1)",
                           "ttyUSB0 QinHeng Electronics CH340 serial converter (COM33)"};
    fake.ports.registered = {"COM1", "COM33"};
    Find<QAction>(*form, "N36")->trigger();
    auto* list = Find<QComboBox>(*form, "ComComboBox1");
    list->showPopup();
    QAbstractItemView* view = list->view();
    // showPopup does not wait for the window, so the test waits until the popup is exposed before
    // it measures widths.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QFontMetrics fm(view->font());
    for (int i = 0; i < list->count(); ++i) {
        SCOPED_TRACE(list->itemText(i).toStdString());
        EXPECT_GE(view->viewport()->width(), fm.horizontalAdvance(list->itemText(i)));
    }
    list->hidePopup();
    list->setCurrentIndex(1);
    EXPECT_EQ(list->toolTip(), list->itemText(1)) << "the closed box's hint is the whole entry";
    // The closed box shortens the entry in the middle: the port name and
    // the end of the description stay.
    const QString shown = static_cast<ElidedComboBox*>(list)->shownText();
    EXPECT_TRUE(shown.startsWith("COM33 ")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("converter")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "shortened: " << shown.toStdString();
    list->setCurrentText("UDP");
    // A short entry such as UDP is shown without shortening.
    EXPECT_EQ(static_cast<ElidedComboBox*>(list)->shownText(), "UDP");
}
