// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The link choice and the serial panel: the list of ports and network
// links with its menu and refresh, the link switch, "打开串口", the rate,
// parity and setup dialog, DTR and RTS, the modem lines, and what happens
// when a device arrives. The other rooms reach the port through its
// PortControl face.
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/portcontrol.h"
#include "base/stored.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;
class ComLed;
class Console;
class Dialogs;
class Links;
class PortSystem;
class SerialComponent;

class SerialPanel : public QObject, public PortControl, public StoredPart {
    Q_OBJECT
public:
    struct Controls {
        QWidget* Panel1;              // the link and send area (enabled when the port opens)
        QWidget* PanelCom;            // the serial controls, shown for a port
        QWidget* PanelNet;            // the network controls, shown for a network link
        QLabel* Label23;              // "端口号 ": a click refreshes the list
        QWidget* Image2;              // "⟳": refreshes the list too
        QComboBox* ComComboBox1;      // the ports and network links
        QPushButton* Button_Open;     // "打开串口" / "关闭串口"
        QComboBox* ComComboBox2;      // the bit rate, "Custom" first
        QComboBox* ComComboBox5;      // the parity (hidden; the setup dialog sets it)
        QLineEdit* CustomBaudInput;   // a custom bit rate
        QPushButton* BitBtn4;         // "更多串口设置"
        QCheckBox* CheckBox1;         // "DTR"
        QCheckBox* CheckBox2;         // "RTS"
        ComLed* ComLed1;              // the lamp beside "打开串口"
        QMenu* N1Menu;                // "通讯端口": refresh, links, ports
        QAction* N23;                 // "更多串口设置" in "串口设置"
        QAction* N36;                 // "刷新串口列表"
        QAction* TCPClient1;          // "TCPClient"
        QAction* TCPServer1;          // "TCPServer"
        QAction* UDP1;                // "UDP"
        QAction* COM11;               // "COM1": the first port entry
        QAction* COM21;               // "COM2"
        QAction* Open_immediately;    // "启动时立即打开串口"
        QAction* PortOpenClose;       // "打开/关闭串口" (Ctrl+Shift+O)
    };
    // What the panel asks of the rest of the window.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void stopAutoSending() = 0;
        // "发送" and "发送文件" follow the link.
        virtual void setSendButtons(bool on) = 0;
        // A network link was chosen (entry: its list text).
        virtual void networkChosen(const std::string& entry) = 0;
        // The port's reader falls behind: the window refreshes faster.
        virtual void readerBehind() = 0;
    };
    SerialPanel(const Controls& controls, Host& host, Links& links, SerialComponent& port, PortSystem* ports,
                Dialogs& dialogs, QObject* parent = nullptr);

    // PortControl.
    void openAsUser() override;
    void failed(const std::string& message) override;
    bool repair(Console& console) override;
    // Opens the port and drives DTR and RTS as their boxes say; throws.
    void openWithLines();

    void Button_OpenClick();
    void ComPortOpen();
    void ComPortClose();
    void ComComboBox2Change();
    void BitBtn4Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void ComPortCTSChange(bool on);
    void ComPortDSRChange(bool on);
    void ComPortRLSDChange(bool on);
    void ComPortRing();
    void ComPortRx80Full();
    void Open_immediatelyClick();
    void Label23Click();
    void ComComboBox1Change();
    void MenuComItemClick(QAction* entry);
    void TCPClient1Click();
    void TCPServer1Click();
    void UDP1Click();
    // A serial device was plugged in: refresh the list, reopen the port.
    void DeviceArrival();
    // The port (and rate, when > 0) given on the command line, opened as
    // the user would; they are not saved as the user's choice.
    void openFromCommandLine(const std::string& comName, int32_t baud);
    // The program on a chip runs: DTR and RTS are released.
    void releaseModemLines();
    // The serial panel shows the stored rate and parity (whoever set them).
    void showLineSettings();
    // Selects the entry whose whole text is text (any case), if any.
    static void SetListText(QComboBox* list, const QString& text);

    // What the settings file stores for the link and the rate: the user's
    // choice, not one from the command line.
    std::string linkSetting() const;
    std::string baudSetting() const;
    void applyLinkSetting(const std::string& value);
    void applyBaudSetting(const std::string& value);
    // StoredPart: DTR, RTS, opening at start, the link and the rate.
    void store(StoredValues& values) override;
    bool restore(const IniRecord& record) override;
    // Connect at once when a link is chosen.
    bool openAtOnce() const;
    // The delayed start-up step: the port opens when so chosen, and the
    // list of ports is refreshed.
    void startUp();

    // The serial link's line on the status bar ("COM3 Opened  115200bps,8,1,
    // None,None"); refreshes PortStateText.
    // A script's verbs: they act as the user's clicks do and throw with the
    // reason instead of showing a box.
    // Opens comName ("" the chosen entry) at baud (0: as set); a port
    // already open under another name is closed first.
    void openForScript(const std::string& comName, int32_t baud);
    void closeForScript();
    // The COM name of the chosen entry ("" a network link or none).
    std::string chosenPort() const;
    // Any of the rate, the parity (ParityText's index) and the two lines.
    void setLineForScript(int32_t baud, std::optional<int> parity, std::optional<bool> dtr, std::optional<bool> rts);

    std::string statusLine();
    // "115200bps,8,1,None,None": the line's settings as the status line shows them.
    std::string lineSettings() const;
    // The rate the user chose: a custom rate, or the list's.
    int32_t rate() const;
    // The port follows the list's current entry (start-up, import).
    void followList();
    // The window closes: the port is closed, quietly.
    void closeForExit();

    // The modem lines as the status bar shows them ("CTS=1 DSR=0 RLSD=1 ").
    std::string modemLines() const { return CtsText + DsrText + RlsdText; }

private:
    std::string CtsText, DsrText, RlsdText;
    // The serial port's state in the status line.
    std::string PortStateText;
    std::string linkSettingValue() const;
    std::string baudSettingValue() const;
    void refuseCustomBaud();
    // DTR (dtr) or RTS to the state of its check box; a refusal closes the port.
    void driveModemLine(QCheckBox* box, bool dtr);
    void chooseNetworkEntry(QAction* item, const char* text);

    Controls c_;
    Host& host_;
    Links& links_;
    SerialComponent& port_;
    PortSystem* ports_;
    Dialogs& dialogs_;
    // The port whose device went away while it was open, to reopen when a
    // device arrives (cleared when the user opens, closes or changes ports).
    std::string reopenOnArrival_;
    // What arrived while the link was held, done when it is released.
    bool arrivalWhileHeld_ = false;
    bool switchWhileHeld_ = false;
    bool refreshWhileHeld_ = false;  // the start-up's list refresh, put off while a run holds the port
    // A port and rate the command line chose: {stored before, chosen}.
    std::optional<std::pair<std::string, std::string>> sessionLink_, sessionBaud_;
};
