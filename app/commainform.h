// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TForm1, the main window: the shell that builds the window's parts and
// connects them, in the order its constructor lists. Handlers not yet moved
// into a room of their own are its methods, each in the file of its
// subsystem with that subsystem's wiring function. The widgets are built in
// ui/mainform_ui.cpp. Platform services come in through Platform; the link
// is the Links object.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include "help/newsclient.h"
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <memory>

#include "base/textencoding.h"
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "base/kepttexts.h"
#include "base/programfolder.h"
#include "link/links.h"
#include "link/reason.h"
#include "rx/receivelog.h"
#include "tx/sender.h"
#include "tx/multiloop.h"

class QKeyEvent;
class ReceiveView;
class StatusPanels;
class ComLed;
class VSplitter;
class SendBox;
class AppendFile;
class CableDiagram;
class TForm2;
class MenuKeys;
class ExtraSettings;
class AnswerRoom;
class Programmer;
class Capture;
class HelpRoom;
class SettingsRoom;
class NewsRoom;
class SerialPanel;
class NetworkPanel;
class SendPanel;
class Terminal;
class MultiStrings;
class Receiver;
class Console;
class FileSender;
struct FlashImage;


class TForm1 : public QMainWindow {
    Q_OBJECT

signals:
    // The settings are to be saved (a click on "保存参数", or a handler's
    // save()); emitted before the file is written.
    void saveRequested();

public:
    explicit TForm1(const Platform& platform, QWidget* parent = nullptr);
    ~TForm1() override;

    // Resting text of the status bar's first panel.
    static constexpr const char* kSiteText = "www.velto-tools.net";

    // The shell's own handlers: start-up, shutdown, the side panel and the
    // lower panels, the 100 ms tick, the waveform window's and the
    // programmer page's menu entries.
    void FormCreate();
    void FormClose();
    void Button5Click();
    void N10Click();
    void Button6Click();
    void Rfreues100msTimer();
    // Shows and redraws the waveform window, or hides it.
    void BitBtn1Click();
    // Shows the programmer's page in the side panel.
    void STM32ISP1Click();

    // The rooms.
    SerialPanel& serialPanel() { return *serialPanel_; }
    NetworkPanel& networkPanel() { return *networkPanel_; }
    // The receive panel; it is the window every room prints into.
    Receiver& receiver() { return *receiver_; }
    // "保存数据" and the capture file.
    Capture& capture() { return *capture_; }
    SendPanel& sendPanel() { return *sendPanel_; }
    Terminal& terminal() { return *terminal_; }
    MultiStrings& multiStrings() { return *multiStrings_; }
    Programmer& programmer() { return *programmer_; }
    NewsRoom& news() { return *news_; }
    SettingsRoom& settings() { return *settings_; }
    // The waveform window, created hidden with the main window.
    TForm2& waveform() { return *Form2; }

    // What the window keeps of the received bytes.
    ReceiveLog& receiveLog() { return rxLog_; }
    // The send request, the kept send-box texts and the bytes sent.
    Sender& sender() { return *sender_; }
    // The link every sender writes through (owns ClientSocket, ServerSocket, NMUDP).
    Links& links() { return *links_; }
    // Saves the settings file (what a click on "保存参数" does).
    void save();

    // The 100 ms tick's count.
    int32_t TickCounter = 0;
    // The settings were imported: the start-up steps run again as a reload.
    bool IniImported = false;

protected:
    void closeEvent(QCloseEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    // Wiring functions of the shell; run by the constructor only.
    void wireShell();
    void wireStatusBar();
    void wireIsp();
    void wireWaveform();
    // The progress of a long run (file sending, programming): the sent
    // count, the file position and the bar.
    void showRunProgress(uint64_t filePosition, int percent);
    // Unchecks both automatic-sending boxes and stops their timers.
    void stopAutoSending();
    // "发送" and "发送文件" may be clicked (the link is up) or not.
    void setSendButtons(bool on);

    // Widgets, named as their objectName; each room is given its own.
    ReceiveView* Memo = nullptr;
    QWidget* Panel2 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* ScrollBoxContent = nullptr;
    VSplitter* Splitter1 = nullptr;
    // multi-string page
    QCheckBox* CheckBox6 = nullptr;
    QLineEdit* Edit35 = nullptr;
    QPushButton* SpeedButton3 = nullptr;
    QPushButton* SpeedButton4 = nullptr;
    QLabel* Label24 = nullptr;
    QLabel* Labe4 = nullptr;
    QLabel* Label25 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    // flash programmer page
    QPushButton* isp255_stm32 = nullptr;
    QRadioButton* writelow = nullptr;
    QRadioButton* writemiddle = nullptr;
    QPlainTextEdit* Memo_stm32help = nullptr;
    CableDiagram* Image1 = nullptr;
    // button row
    QWidget* Panel5 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    QCheckBox* CheckBox18 = nullptr;
    QCheckBox* RulesOn = nullptr;
    QCheckBox* VerifyAfterWrite = nullptr;
    QAction* EncodingGbk = nullptr;
    QAction* EncodingUtf8 = nullptr;
    QAction* AnswerRules = nullptr;
    QPushButton* saveconfig = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // link and send area
    QWidget* Panel1 = nullptr;
    QLabel* Label23 = nullptr;
    QComboBox* ComComboBox1 = nullptr;
    QWidget* PanelCom = nullptr;
    ComLed* ComLed1 = nullptr;
    QPushButton* Button_Open = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label18 = nullptr;
    QComboBox* ComComboBox2 = nullptr;
    QLineEdit* CustomBaudInput = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QWidget* PanelNet = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label13 = nullptr;
    QLineEdit* remoteIP = nullptr;
    QLineEdit* remotePort = nullptr;
    QComboBox* localIP = nullptr;
    QLineEdit* localPort = nullptr;
    QPushButton* Connect = nullptr;
    QPushButton* disConnect = nullptr;
    QLabel* H6 = nullptr;
    QLabel* H7 = nullptr;
    QPushButton* Button_Send = nullptr;
    QWidget* Panel8 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QPushButton* Button42 = nullptr;
    QCheckBox* CheckBox19 = nullptr;
    QCheckBox* timeoutCRLF = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* timeoutText = nullptr;
    QLabel* Label9 = nullptr;
    QWidget* Panel9 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* NewLine_CB = nullptr;
    QLabel* Label21 = nullptr;
    QLineEdit* verify_Num_edit = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* verifyBox = nullptr;
    QLineEdit* Edit5 = nullptr;
    SendBox* Edit_Data = nullptr;
    // information strip and status bar
    QWidget* Panel4 = nullptr;
    QLabel* H1 = nullptr;
    QLabel* H2 = nullptr;
    QLabel* H3 = nullptr;
    QLabel* H4 = nullptr;
    QLabel* H5 = nullptr;
    StatusPanels* StatusBar1 = nullptr;
    // hidden controls
    QGroupBox* GroupBox1 = nullptr;
    QComboBox* ComComboBox3 = nullptr;
    QComboBox* ComComboBox4 = nullptr;
    QComboBox* ComComboBox5 = nullptr;
    QComboBox* ComComboBox6 = nullptr;
    QPushButton* Button7 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    // menu
    QMenu* N1Menu = nullptr;
    QAction *N1 = nullptr, *N36 = nullptr, *TCPClient1 = nullptr, *TCPServer1 = nullptr, *UDP1 = nullptr;
    QAction *COM11 = nullptr, *COM21 = nullptr;
    QAction *N2 = nullptr, *N23 = nullptr, *Open_immediately = nullptr, *N13 = nullptr;
    QAction *N3 = nullptr, *SpeedButton2 = nullptr, *SpeedButton1 = nullptr, *N29 = nullptr;
    QAction *N200K = nullptr, *N500K = nullptr, *N1M = nullptr, *N2M = nullptr, *N5M = nullptr, *N14 = nullptr;
    QAction *N22 = nullptr, *N4 = nullptr, *term_enter_send = nullptr, *term_key_send = nullptr,
            *term_showtype = nullptr;
    QAction *N24 = nullptr, *sendfile_0 = nullptr, *sendfile_1 = nullptr, *sendfile_10 = nullptr,
            *sendfile_50 = nullptr, *sendfile_100 = nullptr, *N16 = nullptr;
    QAction* N10 = nullptr;
    QAction *N11 = nullptr, *BitBtn1 = nullptr, *STM32ISP1 = nullptr, *N12 = nullptr, *N7 = nullptr, *N6 = nullptr;
    QAction *MenuHelp = nullptr, *N17 = nullptr, *N20 = nullptr, *N18 = nullptr, *N19 = nullptr;
    QAction *N33 = nullptr, *PCB1 = nullptr;
    // Menu entries of the window-wide keys (the key shows beside each).
    QAction *PortOpenClose = nullptr, *Quit = nullptr, *ClearWindow = nullptr, *FindInWindow = nullptr,
            *SidePanel = nullptr, *SendNow = nullptr, *GoToSendBox = nullptr;
    // The keys in the tooltips of the buttons they click, in the language.
    void showKeysInHints(bool english);
    // timers and components
    QTimer* Refresh100msTimer = nullptr;
    QTimer* SendStringTimer = nullptr;
    QTimer* Send_N_StringTimer = nullptr;
    QTimer* getNEWSTimer = nullptr;
    QTimer* cacelGetnewsTimer = nullptr;
    NewsClient* NMHTTP1 = nullptr;

    TForm2* Form2 = nullptr;
    SerialComponent* ComPort = nullptr;  // the platform's
    void buildUi();
    // Moves (and if need be shrinks) the window into the screen's free area;
    // once, when it is first shown.
    void keepOnScreen();
    bool placed_ = false;
    void buildMenu();
    std::unique_ptr<MenuKeys> menuKeys_;
    std::unique_ptr<ExtraSettings> extra_;
    class AnswerHost;
    std::unique_ptr<AnswerHost> answerHost_;
    std::unique_ptr<AnswerRoom> answers_;
    // The text encoding chosen in the menu, given to the rooms that use it
    // (and kept in the extra file).
    void setEncoding(TextEncoding encoding);
    void useEncoding(TextEncoding encoding);
    // Reads velto-extra.ini into the rooms.
    void loadExtra();
    // A long conversion's percent (-1: done) on the bar.
    void showProgress(int pos);
    QElapsedTimer progressClock_;  // since the running conversion began
    std::unique_ptr<Capture> capture_;

    ReceiveLog rxLog_;
    std::unique_ptr<Sender> sender_;
    Platform platform_;
    Links* links_ = nullptr;
    // What the rooms are given of the window.
    class ReceiverHost;
    class ProgrammerHost;
    std::unique_ptr<ReceiverHost> receiverHost_;
    std::unique_ptr<Receiver> receiver_;
    Console* console_ = nullptr;  // the receive panel's window
    std::unique_ptr<ProgrammerHost> programmerHost_;
    std::unique_ptr<Programmer> programmer_;
    std::unique_ptr<HelpRoom> help_;
    class FileSenderHost;
    std::unique_ptr<FileSenderHost> fileSenderHost_;
    std::unique_ptr<FileSender> fileSender_;
    class SendPanelHost;
    class MultiStringsHost;
    std::unique_ptr<SendPanelHost> sendPanelHost_;
    std::unique_ptr<MultiStringsHost> multiStringsHost_;
    std::unique_ptr<SendPanel> sendPanel_;
    std::unique_ptr<Terminal> terminal_;
    std::unique_ptr<MultiStrings> multiStrings_;
    class SerialPanelHost;
    class NetworkPanelHost;
    std::unique_ptr<SerialPanelHost> serialPanelHost_;
    std::unique_ptr<NetworkPanelHost> networkPanelHost_;
    std::unique_ptr<SerialPanel> serialPanel_;
    std::unique_ptr<NetworkPanel> networkPanel_;
    class NewsHost;
    std::unique_ptr<NewsHost> newsHost_;
    std::unique_ptr<NewsRoom> news_;
    // Text read from the settings file into a control, kept with its bytes.
    KeptTexts keptTexts_;
    class WindowPart;
    class SettingsHost;
    std::unique_ptr<WindowPart> windowPart_;
    std::unique_ptr<SettingsHost> settingsHost_;
    std::unique_ptr<SettingsRoom> settings_;
    bool closed_ = false;
    bool closeAfterRun_ = false;  // closing waits for a long run to end
};
