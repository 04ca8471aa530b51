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
#include "isp/programmer.h"

class QKeyEvent;
class RunProgress;
struct RoomControls;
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
class ScriptSocket;
class Recorder;
class Replayer;
class DecodeRoom;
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
    ScriptSocket& scriptSocket() { return *script_; }
    Recorder& recorder() { return *recorder_; }
    Replayer& replayer() { return *replayer_; }
    DecodeRoom& decoding() { return *decode_; }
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

    // The 100 ms tick's count (0 .. 9).
    int32_t tickCount() const { return TickCounter; }
    // The settings were imported: the start-up steps ran again as a reload.
    bool iniImported() const { return IniImported; }

protected:
    void closeEvent(QCloseEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    // Wiring functions of the shell; run by the constructor only.
    void wireShell();
    void wireStatusBar();
    void wireIsp(const Programmer::Controls& controls);
    void wireWaveform();
    // Unchecks both automatic-sending boxes and stops their timers.
    void stopAutoSending();
    // "发送" and "发送文件" may be clicked (the link is up) or not.
    void setSendButtons(bool on);
    // The window-wide keys on the shell's own entries.
    void wireKeys();

    // The shell's own widgets, named as their objectName: the layout's
    // panels and pages, the splitter, its buttons, bars and menu entries.
    // Every other control is made for a room and handed to it.
    struct Shell {
        QWidget* Panel1 = nullptr;             // the link and send area
        QWidget* Panel2 = nullptr;             // the side panel
        QTabWidget* PageControl1 = nullptr;    // the side panel's pages
        QWidget* TabSheet1 = nullptr;          // "多条字符串发送"
        QWidget* TabSheet2 = nullptr;          // "stm32/GD32 ISP"
        VSplitter* Splitter1 = nullptr;        // between the receive window and the side panel
        QWidget* Panel4 = nullptr;             // the information strip
        QWidget* Panel5 = nullptr;             // the button row
        QPushButton* Button5 = nullptr;        // "扩展" / "隐藏": the side panel
        QPushButton* Button6 = nullptr;        // "━" / "■": the lower panels
        QProgressBar* ProgressBar1 = nullptr;  // a long run's or conversion's progress
        StatusPanels* StatusBar1 = nullptr;    // site, sent, received, link, modem lines
        QAction* N10 = nullptr;                // "多条字符串"
        QAction* BitBtn1 = nullptr;            // "数据波形(示波器)"
        QAction* STM32ISP1 = nullptr;          // "STM32ISP 烧写器"
        QAction* EncodingGbk = nullptr;        // "GBK编码"
        QAction* EncodingUtf8 = nullptr;       // "UTF-8编码"
        QAction* SidePanel = nullptr;          // "扩展/隐藏侧栏" (F9)
        QAction* Quit = nullptr;               // "退出" (Ctrl+Q)
        QTimer* Refresh100msTimer = nullptr;   // the 100 ms tick
    } ui_;
    // timers and components
    TForm2* Form2 = nullptr;
    SerialComponent* ComPort = nullptr;  // the platform's
    // Builds the widget tree: fills ui_ and returns every room's controls.
    RoomControls buildUi();
    void buildMenu(RoomControls& rooms);
    // Moves (and if need be shrinks) the window into the screen's free area;
    // once, when it is first shown.
    void keepOnScreen();
    bool placed_ = false;
    std::unique_ptr<MenuKeys> menuKeys_;
    std::unique_ptr<ExtraSettings> extra_;
    class AnswerHost;
    std::unique_ptr<AnswerHost> answerHost_;
    std::unique_ptr<AnswerRoom> answers_;
    class ScriptHost;
    std::unique_ptr<ScriptHost> scriptHost_;
    std::unique_ptr<ScriptSocket> script_;
    // The text encoding chosen in the menu, given to the rooms that use it
    // (and kept in the extra file).
    void setEncoding(TextEncoding encoding);
    void useEncoding(TextEncoding encoding);
    // Reads velto-extra.ini into the rooms.
    void loadExtra();
    // The bar and the status line during a long run or a long conversion.
    std::unique_ptr<RunProgress> progress_;
    std::unique_ptr<Capture> capture_;
    class RecorderHost;
    std::unique_ptr<RecorderHost> recorderHost_;
    std::unique_ptr<Recorder> recorder_;
    class ReplayerHost;
    std::unique_ptr<ReplayerHost> replayerHost_;
    std::unique_ptr<Replayer> replayer_;
    class DecodeHost;
    std::unique_ptr<DecodeHost> decodeHost_;
    std::unique_ptr<DecodeRoom> decode_;
    void wireRecorder(const RoomControls& rooms);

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
    int32_t TickCounter = 0;
    bool IniImported = false;
    bool closed_ = false;
    bool closeAfterRun_ = false;  // closing waits for a long run to end
};
