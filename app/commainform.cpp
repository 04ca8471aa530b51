// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's frame: construction, start-up, shutdown, layout handlers.
#include "app/commainform.h"

#include <QCloseEvent>
#include <algorithm>

#include "base/gbk.h"
#include "app/globals.h"
#include "app/mainform_ui.h"
#include "app/runprogress.h"
#include "base/handlers.h"
#include "base/language.h"
#include "link/comname.h"
#include "rx/rxfiles.h"
#include "ui/menukeys.h"
#include "ui/panels.h"
#include "ui/receiveview.h"
#include "settings/captions.h"
#include "settings/extrasettings.h"
#include "tx/answerroom.h"
#include "base/programfolder.h"
#include "base/safefile.h"
#include "base/console.h"
#include "help/helproom.h"
#include "isp/programmer.h"
#include "rx/capture.h"
#include "rx/receiver.h"
#include "base/numtext.h"
#include <QLayout>
#include "tx/filesender.h"
#include "help/newsroom.h"
#include "settings/settingsroom.h"
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>

#include "ui/sendbox.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "tx/terminal.h"
#include "link/serialsettings.h"
#include "rec/recorder.h"
#include "rec/replayer.h"
#include "decode/decoderoom.h"
#include "script/ctlcommand.h"
#include "script/scriptsocket.h"
#include "script/socketpath.h"
#include "base/textencoding.h"
#include "wave/form2.h"
#include "ui/panels.h"

namespace {
// Warning placed in the receive area on a first start under a Chinese (Taiwan) locale; FormCreate
// passes it through G before showing it.
const char kTaiwanWarning[] =
    "您的系统是繁体.为了避免显示乱码,请按如下设置:\r\n控制面板 / 区域和语言 / 管理 / 非Unicode程序的语言 / "
    "更改系统区域语言设置为:中文(简体,中国)\r\n\r\nYour Windows system is Traditional China.In order to avoid "
    "the garbled,Please change language:\r\nControl panel / regional and language / management / non Unicode "
    "program language / change system regional language settings: Chinese (simplified, China)\r\n\r\n";
// The same kind of warning for a US or UK English locale, which FormCreate shows while switching
// the interface to English.
const char kEnglishWarning[] =
    "Your Windows system is English.In order to avoid the garbled,Please change language:\r\nControl panel / "
    "regional and language / management / non Unicode program language / change system regional language "
    "settings: Chinese (simplified, China)\r\n\r\n";
}  // namespace

// What the receive panel asks of the other panels.
class TForm1::ReceiverHost : public Receiver::Host {
public:
    // Each host holds only a reference to the window. It answers a room's requests by reaching the
    // other rooms through the window's members, so the rooms need not refer to each other.
    explicit ReceiverHost(TForm1& f) : f_(f) {}
    // The receive panel reads the send period from the send panel, and clearing its counters also
    // clears the sender's sent count.
    int32_t sendPeriodMs() const override { return f_.sendPanel_->periodMs(); }
    void clearSentCount() override { f_.sender_->clearCount(); }

private:
    TForm1& f_;
};

// What the programmer asks of the other panels.
class TForm1::ProgrammerHost : public Programmer::Host {
public:
    explicit ProgrammerHost(TForm1& f) : f_(f) {}
    // The programmer's file is whichever file the file panel has chosen.
    QString hexFile() const override { return f_.fileSender_->fileName(); }
    void stopAutoSending() override { f_.stopAutoSending(); }
    // Time stamps are read and set here, so the programmer can switch them off for a run and put
    // the user's setting back afterwards.
    bool timeStamps() const override { return f_.receiver_->timeStamps(); }
    void setTimeStamps(bool on) override { f_.receiver_->setTimeStamps(on); }
    void countSent(uint32_t bytes) override { f_.sender_->count(bytes); }

private:
    TForm1& f_;
};

// What the file panel asks of the other panels.
class TForm1::FileSenderHost : public FileSender::Host {
public:
    explicit FileSenderHost(TForm1& f) : f_(f) {}
    void stopAutoSending() override { f_.stopAutoSending(); }
    // The file panel learns the serial rate from the serial panel.
    int32_t serialRate() const override { return f_.serialPanel_->rate(); }
    bool hexDisplay() const override { return f_.receiver_->hexDisplay(); }

private:
    TForm1& f_;
};

// What the send panel asks of the other panels.
class TForm1::SendPanelHost : public SendPanel::Host {
public:
    explicit SendPanelHost(TForm1& f) : f_(f) {}
    void stopAutoSending() override { f_.stopAutoSending(); }
    void setFileSendEnabled(bool on) override { f_.fileSender_->setSendEnabled(on); }
    // The send echo follows the receive panel's time-stamp setting rather than a setting of its
    // own.
    bool echoSends() const override { return f_.receiver_->timeStamps(); }
    bool hexDisplay() const override { return f_.receiver_->hexDisplay(); }
    // Lets the receive panel's time-out field judge the key; the result comes from
    // timeoutTextKeyPress.
    bool digitKey(char& key) override { return f_.receiver_->timeoutTextKeyPress(key); }

private:
    TForm1& f_;
};

// What the prepared rows ask of the send panel.
class TForm1::MultiStringsHost : public MultiStrings::Host {
public:
    explicit MultiStringsHost(TForm1& f) : f_(f) {}
    // Rows send through the send panel, so they share its text and hex handling.
    bool sendText(const QString& text, bool hex) override { return f_.sendPanel_->sendText(text, hex); }
    void loopRuns(bool on) override { f_.sendPanel_->loopRuns(on); }

private:
    TForm1& f_;
};

// What the link choice and the serial panel ask of the other panels.
class TForm1::AnswerHost : public AnswerRoom::Host {
public:
    explicit AnswerHost(TForm1& f) : f_(f) {}
    bool sendAsWritten(const QString& text, bool hex) override {
        // Answers go out through the send panel in AsWritten mode.
        return f_.sendPanel_->sendText(text, hex, SendPanel::AsWritten);
    }
    QWidget* dialogParent() override { return &f_; }
    bool linkUp() const override {
        return f_.links_->isUp();
    }

private:
    TForm1& f_;
};

// What a script asks of the window: the rooms' verbs, as the user's clicks.
class TForm1::ScriptHost : public ScriptSocket::Host {
public:
    explicit ScriptHost(TForm1& f) : f_(f) {}
    ScriptSocket::Status status() const override {
        ScriptSocket::Status s;
        const Links& l = *f_.links_;
        // The link mode is handed to CtlLinkKind as its integer value.
        s.kind = CtlLinkKind(static_cast<int>(l.mode()));
        // open reports the serial port in serial mode and the network connection otherwise; port
        // stays empty for a network link.
        s.open = l.mode() == Links::Serial ? l.serialOpen() : l.netConnected();
        s.port = l.mode() == Links::Serial ? f_.serialPanel_->chosenPort() : std::string();
        s.device = f_.ComPort->devicePath(s.port);
        s.baud = f_.ComPort->effectiveBaud();
        // The parity is clamped to 0..4 before indexing ParityText, so the table is never read
        // past its five entries; the text is lowercased for the reply.
        s.parity = QString::fromLatin1(ParityText[static_cast<size_t>(std::clamp(f_.ComPort->parity(), 0, 4))])
                       .toLower()
                       .toStdString();
        s.rx = f_.rxLog_.count();
        s.tx = f_.sender_->sentCount();
        s.decoding = f_.decode_->showing();
        s.framesOk = static_cast<int64_t>(f_.decode_->goodCount());
        s.framesBad = static_cast<int64_t>(f_.decode_->badCount());
        // The waveform figures are the stored sample total and the redraw count of the waveform
        // window.
        s.waveSets = static_cast<int64_t>(f_.Form2->samples().total());
        s.waveRedraws = static_cast<int64_t>(f_.Form2->redraws());
        return s;
    }
    bool linkUp() const override {
        return f_.links_->isUp();
    }
    bool linkHeld() const override { return f_.links_->held(); }
    void open(const std::string& port, int32_t baud) override {
        // With no port named while a network link is chosen, opening means connecting. A rate is
        // refused there, and an existing connection is left as it is.
        if (port.empty() && f_.links_->mode() != Links::Serial) {
            if (baud > 0) throw std::runtime_error("a network link has no bit rate");
            if (!f_.links_->netConnected()) f_.networkPanel_->ConnectClick();
            return;
        }
        std::string com = port;
        // A device path is mapped to its COM name through the serial component, which supplies the
        // error text when it cannot.
        if (!port.empty() && port[0] == '/') {
            std::string error;
            if (!f_.ComPort->comNameOf(port, com, error)) throw std::runtime_error(error);
        } else if (!port.empty()) {
            // Other names are uppercased before ExtractComName, so "com3" is accepted. An empty
            // result means the name has no COM form.
            com = ExtractComName(QString::fromStdString(port).toUpper().toStdString());
            if (com.empty()) throw std::runtime_error("\"" + port + "\" is no COM name or device path");
        }
        // In serial mode an empty port reaches here unchanged and is passed to openForScript as it
        // is.
        f_.serialPanel_->openForScript(com, baud);
    }
    void close() override {
        // Closes whichever link is chosen: the serial panel's script close in serial mode,
        // otherwise the network disconnect, as if clicked.
        if (f_.links_->mode() == Links::Serial) f_.serialPanel_->closeForScript();
        else f_.networkPanel_->disConnectClick();
    }
    void set(const CtlCommand& c) override {
        // Line settings apply only to a serial link; any other link throws.
        if (f_.links_->mode() != Links::Serial) throw std::runtime_error("the chosen link is no serial port");
        f_.serialPanel_->setLineForScript(c.baud, c.parity, c.dtr, c.rts);
    }
    size_t send(const CtlCommand& c) override {
        Sender::Options o;
        o.newline = c.crlf;
        o.check = c.check;
        // checkStart carries the first index as decimal text.
        o.checkStart = std::to_string(c.first);
        // The script's UTF-8 text becomes a QString, and the send panel then applies its own
        // encoding.
        return f_.sendPanel_->sendForScript(QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size())),
                                            c.hex, o);
    }
    // Raw bytes skip all text conversion.
    void sendRaw(const std::string& bytes) override { f_.sendPanel_->writeForScript(bytes, true); }
    std::string textBytes(const std::string& text) const override {
        // Gives the bytes the send panel's current encoding would produce for the script's text.
        return EncodeText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), f_.sendPanel_->encoding());
    }
    void mark(const std::string& text) override {
        // The mark is turned into GBK like the window's other printed texts. It is printed with a
        // script prefix in the current language, and recorded as a comment starting with "mark: ".
        const std::string line = QToGbk(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        f_.receiver_->print((IsEnglish ? "\r\n[script] " : G("\r\n[脚本] ")) + line + "\r\n");
        f_.recorder_->comment("mark: " + line);
    }
    // Clearing acts as a click on the receive panel's clear button.
    void clear() override { f_.receiver_->Button1Click(); }
    ScriptSocket::FlashEnd flash(const std::string& file, bool verify,
                                 const std::function<void(int)>& progress) override {
        // Flashing needs a serial link; otherwise it throws before anything is connected.
        if (f_.links_->mode() != Links::Serial) throw std::runtime_error("the chosen link is no serial port");
        // Progress reaches the script only during this run: the connection is made before
        // flashFile and removed after it returns. Only the percent is passed on.
        const QMetaObject::Connection told = connect(f_.programmer_.get(), &Programmer::progressed, &f_,
                                                     [progress](uint64_t, int percent) { progress(percent); });
        // flashFile returns the run's result directly, so the connection above spans the whole
        // run. The file name is converted from the local 8-bit encoding.
        const IspResult r = f_.programmer_->flashFile(QString::fromLocal8Bit(file.c_str()), verify);
        disconnect(told);
        return FlashEndOf(r);
    }
    void tell(const std::string& text) override { f_.receiver_->print(text); }

private:
    // Maps the programmer's end to an ok flag, a short result word and a text, and appends the
    // reason when there is one. NoAnswer with reason "timeout" gives false, "no-answer", "the chip
    // stopped answering: timeout". An end missing from the table gives "failed" with the bare
    // reason.
    static ScriptSocket::FlashEnd FlashEndOf(const IspResult& r) {
        static const struct {
            IspEnd end;
            bool ok;
            const char* result;
            const char* text;
        } table[] = {
            {IspEnd::Running, true, "running", "written and started"},
            {IspEnd::Written, true, "written", "written, not started"},
            {IspEnd::NoFile, false, "no-file", "the file cannot be opened"},
            {IspEnd::NotHex, false, "not-hex", "the file is no HEX file or too large"},
            {IspEnd::CannotConnect, false, "no-sync", "the chip's bootloader did not answer"},
            {IspEnd::DataCheck, false, "refused", "the chip refused a frame"},
            {IspEnd::UserAbort, false, "stopped", "the run was stopped"},
            {IspEnd::NoAnswer, false, "no-answer", "the chip stopped answering"},
            {IspEnd::PortFault, false, "port-fault", "the port failed"},
            {IspEnd::VerifyFailed, false, "verify-failed", "a block read back differs"},
        };
        for (const auto& row : table)
            if (row.end == r.end) return {row.ok, row.result, r.reason.empty() ? row.text : row.text + (": " + r.reason)};
        return {false, "failed", r.reason};
    }
    TForm1& f_;
};

// What the recording asks: the link's name and settings for its blocks.
class TForm1::RecorderHost : public Recorder::Host {
public:
    explicit RecorderHost(TForm1& f) : f_(f) {}
    // Names the link for the recording. A serial link gives the COM name, followed by its device
    // path when one is known, as in "COM3 /dev/ttyUSB0". A network link gives its kind and
    // endpoints, as in "UDP :5000 host:6000".
    std::string linkName() const override {
        const Links& l = *f_.links_;
        switch (l.mode()) {
            case Links::Serial: {
                const std::string com = f_.ComPort->portName();
                const std::string device = f_.ComPort->devicePath(com);
                return device.empty() ? com : com + " " + device;
            }
            case Links::TcpClient: return "TCP client " + l.clientHost() + ":" + std::to_string(l.clientPort());
            case Links::TcpServer: return "TCP server :" + std::to_string(l.serverPort());
            case Links::Udp:
                return "UDP :" + std::to_string(l.udpLocalPort()) + " " + l.udpRemoteHost() + ":" +
                       std::to_string(l.udpRemotePort());
        }
        // Reached only for a mode value outside the listed cases; the name is then empty.
        return std::string();
    }
    std::string linkSettings() const override {
        // A network link records no line settings.
        return f_.links_->mode() == Links::Serial ? f_.serialPanel_->lineSettings() : std::string();
    }

private:
    TForm1& f_;
};

// What a replay asks: echoes as the send panel shows them, sends out.
class TForm1::ReplayerHost : public Replayer::Host {
public:
    explicit ReplayerHost(TForm1& f) : f_(f) {}
    void echo(const std::string& bytes) override { f_.sendPanel_->echo(bytes, true); }
    void sendOut(const std::string& bytes) override { f_.sender_->send(bytes); }
    bool linkUp() const override {
        return f_.links_->isUp();
    }

private:
    TForm1& f_;
};

class TForm1::DecodeHost : public DecodeRoom::Host {
public:
    explicit DecodeHost(TForm1& f) : f_(f) {}
    int32_t baud() const override { return f_.ComPort->effectiveBaud(); }
    uint32_t packetTimeoutMs() const override { return f_.receiver_->packetTimeoutMs(); }
    bool readsWaiting() const override { return f_.links_->readsWaiting(); }

private:
    TForm1& f_;
};

class TForm1::SerialPanelHost : public SerialPanel::Host {
public:
    explicit SerialPanelHost(TForm1& f) : f_(f) {}
    void stopAutoSending() override { f_.stopAutoSending(); }
    void setSendButtons(bool on) override { f_.setSendButtons(on); }
    void networkChosen(const std::string& entry) override { f_.networkPanel_->prepareNetworkLink(entry); }
    void readerBehind() override { f_.receiver_->N200KClick(); }

private:
    TForm1& f_;
};

// What the network panel asks of the other panels.
class TForm1::NetworkPanelHost : public NetworkPanel::Host {
public:
    explicit NetworkPanelHost(TForm1& f) : f_(f) {}
    void setSendButtons(bool on) override { f_.setSendButtons(on); }
    bool connectAtOnce() const override { return f_.serialPanel_->openAtOnce(); }

private:
    TForm1& f_;
};

// What the banner and the news ask of the window.
class TForm1::NewsHost : public NewsRoom::Host {
public:
    explicit NewsHost(TForm1& f) : f_(f) {}
    void startUp() override { f_.serialPanel_->startUp(); }
    QString title() const override { return f_.windowTitle(); }
    void setTitle(const QString& title) override { f_.setWindowTitle(title); }

private:
    TForm1& f_;
};

// The window's own keys of the settings file: its place and size and the
// side panel's width.
class TForm1::WindowPart : public StoredPart {
public:
    explicit WindowPart(TForm1& f) : f_(f) {}
    void store(StoredValues& values) override {
        values[SettingKey::WindowWidth] = std::to_string(f_.width());
        values[SettingKey::WindowHeight] = std::to_string(f_.height());
        values[SettingKey::WindowLeft] = std::to_string(f_.x());
        values[SettingKey::WindowTop] = std::to_string(f_.y());
        values[SettingKey::SidePanelWidth] = std::to_string(f_.ui_.Panel2->width());
    }
    // relayout_ is reset at the start of each restore, so a flag left from an earlier restore does
    // not trigger a relayout.
    void beginRestore() override { relayout_ = false; }
    // Each record sets one window value, clamped to the primary screen. false tells the caller the
    // key is not the window's.
    bool restore(const IniRecord& r) override {
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                              : QRect(0, 0, 1920, 1080);
        const std::string& v = r.f2;
        switch (r.setting()) {
            case SettingKey::WindowWidth: {
                // Widths under 400 become 400, and widths beyond the screen fall back to 600
                // rather than to the screen width: a stored 3000 on a 1920 screen gives 600. An
                // unreadable value gives 700.
                int w = ParseInt32Def(v, 700);
                if (w < 400) w = 400;
                if (w > screen.width()) w = 600;
                f_.resize(w, f_.height());
                return true;
            }
            case SettingKey::WindowHeight: {
                // Heights follow the same rule: under 300 becomes 300, taller than the screen
                // becomes 400, and an unreadable value gives 600.
                int h = ParseInt32Def(v, 600);
                if (h < 300) h = 300;
                if (h > screen.height()) h = 400;
                f_.resize(f_.width(), h);
                return true;
            }
            case SettingKey::WindowLeft: {
                // A left edge beyond the screen's width goes to 50. A negative value is kept here;
                // keepOnScreen pulls the window back when it is first shown.
                int left = ParseInt32Def(v, 250);
                if (left > screen.width()) left = 50;
                f_.move(left, f_.y());
                return true;
            }
            case SettingKey::WindowTop: {
                int top = ParseInt32Def(v, 180);
                if (top > screen.height()) top = 50;
                f_.move(f_.x(), top);
                return true;
            }
            case SettingKey::SidePanelWidth:
                // The width is clamped to what a widget may take, and relayout_ asks endRestore to
                // lay out the rows again.
                f_.ui_.Panel2->setFixedWidth(std::clamp(ParseInt32Def(v, 515), 0, QWIDGETSIZE_MAX));
                relayout_ = true;
                return true;
            default: return false;
        }
    }
    void endRestore() override {
        // Runs once after all records, so the rows are laid out for the final panel width rather
        // than once per key.
        if (relayout_) f_.multiStrings_->Splitter1Moved();
    }

private:
    TForm1& f_;
    bool relayout_ = false;
};

// What the settings ask of the window.
class TForm1::SettingsHost : public SettingsRoom::Host {
public:
    explicit SettingsHost(TForm1& f) : f_(f) {}
    void setTitle(const QString& title) override { f_.setWindowTitle(title); }

private:
    TForm1& f_;
};

// Builds the rooms in a fixed order. Each room receives references to rooms made before it, so
// moving a construction above one of its arguments would dereference an empty pointer. FormCreate
// comes last, once every room exists, to read the settings into them.
TForm1::TForm1(const Platform& platform, QWidget* parent)
    : QMainWindow(parent), platform_(platform) {
    Q_INIT_RESOURCE(help);  // the help texts, linked from a static library
    setObjectName(QStringLiteral("Form1"));
    // The serial component is borrowed from the platform, and Links is built on it.
    ComPort = platform_.serial;
    // Received bytes are stamped on the window's clock where they are read.
    ComPort->setTickSource([clock = platform_.clock] { return clock->tickCount(); });
    links_ = new Links(ComPort, this);
    sender_ = std::make_unique<Sender>(*links_);
    const RoomControls rooms = buildUi();
    // progress_ needs the controls made by buildUi and the sender, so it follows both.
    progress_ = std::make_unique<RunProgress>(*ui_.ProgressBar1, *ui_.StatusBar1, *centralWidget(), *sender_);
    // Each part of the window connects its controls, in this order.
    wireShell();
    wireStatusBar();
    serialPanelHost_ = std::make_unique<SerialPanelHost>(*this);
    serialPanel_ = std::make_unique<SerialPanel>(rooms.serial, *serialPanelHost_, *links_, *ComPort, platform_.ports,
                                                 *platform_.dialogs);
    networkPanelHost_ = std::make_unique<NetworkPanelHost>(*this);
    networkPanel_ = std::make_unique<NetworkPanel>(rooms.network, *networkPanelHost_, *links_, keptTexts_);
    receiverHost_ = std::make_unique<ReceiverHost>(*this);
    receiver_ = std::make_unique<Receiver>(rooms.receiver, *receiverHost_, rxLog_, keptTexts_,
                                           Receiver::Services{*platform_.dialogs, *platform_.clock});
    // The receive panel serves as the console that the rooms made after it print to.
    console_ = receiver_.get();
    connect(receiver_.get(), &Receiver::conversionProgress, this, Guarded([this](int percent) {
                progress_->conversion(percent);
            }));
    connect(receiver_.get(), &Receiver::lookChanged, this, &TForm1::save);
    capture_ = std::make_unique<Capture>(rooms.capture, *console_, rxLog_, *links_,
                                         Capture::Services{*platform_.dialogs, *platform_.clock, *platform_.system});
    // The recorder must exist before the received-reads handler below, which calls it first.
    wireRecorder(rooms);
    // Every batch of received reads: to the recording and the capture file
    // first, then to the window, then to the answer rules and the scripts.
    connect(links_, &Links::receivedReads, this, Guarded([this](const RxReads& reads) {
                recorder_->received(reads);
                if (capture_->capturing())
                    for (const RxRead& r : reads) capture_->append(r.bytes, static_cast<int>(r.bytes.size()));
                decode_->received(reads, [this](const RxReads& shown) { receiver_->displayReads(shown); });
                Form2->received(reads);
                for (const RxRead& r : reads) answers_->received(r.bytes);
                for (const RxRead& r : reads) script_->received(r.bytes);
            }));
    sendPanelHost_ = std::make_unique<SendPanelHost>(*this);
    sendPanel_ = std::make_unique<SendPanel>(rooms.send, *sendPanelHost_, *console_, *sender_, *links_, *serialPanel_,
                                             keptTexts_, SendPanel::Services{*platform_.dialogs, *platform_.clock});
    // Each room's changed signal saves the settings at once through save.
    connect(sendPanel_.get(), &SendPanel::changed, this, &TForm1::save);
    fileSenderHost_ = std::make_unique<FileSenderHost>(*this);
    fileSender_ = std::make_unique<FileSender>(rooms.file, *fileSenderHost_, *console_, *sender_, *links_,
                                               *serialPanel_, rxLog_, keptTexts_,
                                               FileSender::Services{*platform_.dialogs, *platform_.clock});
    connect(fileSender_.get(), &FileSender::runBegan, this, Guarded([this] { progress_->began(); }));
    connect(fileSender_.get(), &FileSender::progressed, this,
            Guarded([this](uint64_t position, int percent) { progress_->progressed(position, percent); }));
    // runEnded's flag is handed to progress_->ended as siteText.
    connect(fileSender_.get(), &FileSender::runEnded, this, Guarded([this](bool siteText) { progress_->ended(siteText); }));
    terminal_ = std::make_unique<Terminal>(rooms.terminal, *receiver_, *sender_, *links_);
    connect(terminal_.get(), &Terminal::changed, this, &TForm1::save);
    multiStringsHost_ = std::make_unique<MultiStringsHost>(*this);
    multiStrings_ = std::make_unique<MultiStrings>(rooms.rows, *multiStringsHost_, *links_, *platform_.dialogs,
                                                   keptTexts_);
    connect(multiStrings_.get(), &MultiStrings::changed, this, &TForm1::save);
    // wireIsp uses console_, links_, serialPanel_ and rxLog_, all made above.
    wireIsp(rooms.programmer);
    replayerHost_ = std::make_unique<ReplayerHost>(*this);
    replayer_ = std::make_unique<Replayer>(rooms.replay, *replayerHost_, *links_, *platform_.dialogs, *platform_.clock);
    help_ = std::make_unique<HelpRoom>(rooms.help, *console_, *platform_.dialogs);
    wireWaveform();
    newsHost_ = std::make_unique<NewsHost>(*this);
    news_ = std::make_unique<NewsRoom>(rooms.news, *newsHost_, *console_,
                                       NewsRoom::Services{*platform_.system, platform_.browser, platform_.newsAddress});
    // A click on the status bar opens the banner's sixth address.
    OnEvent(ui_.StatusBar1, QEvent::MouseButtonRelease, [this](QEvent* e) {
        // Returning false lets the status bar handle the release as well.
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) news_->H6Click();
        return false;
    });
    windowPart_ = std::make_unique<WindowPart>(*this);
    settingsHost_ = std::make_unique<SettingsHost>(*this);
    // A room holding settings is saved and restored only if it appears in this list of stored
    // parts. The window's own part comes last.
    settings_ = std::make_unique<SettingsRoom>(
        rooms.settings, *this, *multiStrings_,
        std::vector<StoredPart*>{multiStrings_.get(), fileSender_.get(), sendPanel_.get(), receiver_.get(),
                                 serialPanel_.get(), networkPanel_.get(), terminal_.get(), windowPart_.get()},
        *settingsHost_, *links_, keptTexts_, SettingsRoom::Services{*platform_.dialogs, *platform_.system});
    connect(settings_.get(), &SettingsRoom::saveRequested, this, &TForm1::saveRequested);
    // An import sets IniImported and reruns FormCreate, which then skips the first-start steps and
    // reloads the settings.
    connect(settings_.get(), &SettingsRoom::imported, this, [this] {
        IniImported = true;
        FormCreate();
    });
    connect(settings_.get(), &SettingsRoom::languageChanged, this,
            [this](bool english) {
                // A language switch is pushed to each room that keeps texts of its own, and to the
                // menu keys.
                programmer_->showHelp(english);
                receiver_->setEnglish(english);
                Form2->setEnglish(english);
                multiStrings_->captionsChanged();
                menuKeys_->apply(english);
            });
    // Looks up a menu entry's English caption in the caption table by control name, or gives an
    // empty string when the name is not listed.
    menuKeys_ = std::make_unique<MenuKeys>(*menuBar(), *this, [](const QString& name) {
        for (const Caption& c : CaptionTable())
            if (name == QLatin1String(c.control)) return QString::fromLatin1(c.english);
        return QString();
    });
    menuKeys_->apply(IsEnglish);
    // What is kept beyond velto51.ini: the encoding, verification, the answer rules.
    extra_ = std::make_unique<ExtraSettings>(
        [this] { return ProgramFolderFor(*platform_.system, FileKind::Config); }, *platform_.dialogs);
    answerHost_ = std::make_unique<AnswerHost>(*this);
    answers_ = std::make_unique<AnswerRoom>(rooms.answers, *answerHost_, *console_, *platform_.clock, *extra_);
    connect(answers_.get(), &AnswerRoom::answering, this,
            Guarded([this](int rule) { recorder_->comment("answer rule " + std::to_string(rule)); }));
    // programmer_ already exists because wireIsp ran above; each change of the verify choice is
    // stored in the extra settings.
    connect(programmer_.get(), &Programmer::verifyAfterWriteChanged, this,
            [this](bool on) { extra_->setFlag("Verify", on); });
    scriptHost_ = std::make_unique<ScriptHost>(*this);
    // The default socket path is worked out from environment variables read through the platform.
    script_ = std::make_unique<ScriptSocket>(rooms.script, *scriptHost_, *platform_.dialogs, [this] {
        return DefaultSocketPath([this](const char* name) { return platform_.system->environment(name); });
    });
    connect(script_.get(), &ScriptSocket::userSwitched, this, [this](bool on) { extra_->setFlag("Socket", on); });
    decodeHost_ = std::make_unique<DecodeHost>(*this);
    decode_ = std::make_unique<DecodeRoom>(rooms.decode, *decodeHost_, *console_,
                                           DecodeRoom::Services{*platform_.dialogs, *platform_.clock, *extra_});
    // Written bytes reach the decode room here, and the recorder through the connection made in
    // wireRecorder.
    connect(links_, &Links::wrote, this, Guarded([this](const std::string& bytes) { decode_->sent(bytes); }));
    connect(ui_.EncodingGbk, &QAction::triggered, this, Guarded([this] { setEncoding(TextEncoding::Gbk); }));
    connect(ui_.EncodingUtf8, &QAction::triggered, this, Guarded([this] { setEncoding(TextEncoding::Utf8); }));
    wireKeys();
    // FormCreate must follow every room and connection, because it reads the settings and the
    // extra settings into all of them.
    FormCreate();
}

TForm1::~TForm1() {
    // Children are destroyed after this body and may still signal (a socket
    // reports its close): no handler may run on a half-destroyed window.
    for (QObject* o : std::initializer_list<QObject*>{links_, ComPort, platform_.ports})
        if (o) o->disconnect(this);
    if (ComPort) ComPort->setTickSource({});  // the clock may go with the window
}

// Builds the programmer and ties its runs to the progress bar and the file panel. File sending is
// disabled when a run begins and set back to the state the programmer reports when it ends.
void TForm1::wireIsp(const Programmer::Controls& controls) {
    programmerHost_ = std::make_unique<ProgrammerHost>(*this);
    programmer_ = std::make_unique<Programmer>(controls, *programmerHost_, *console_, *links_, *serialPanel_, rxLog_,
                                               *platform_.clock, *platform_.dialogs);
    connect(programmer_.get(), &Programmer::runBegan, this, Guarded([this] {
                progress_->began();
                fileSender_->setSendEnabled(false);
            }));
    connect(programmer_.get(), &Programmer::progressed, this,
            Guarded([this](uint64_t position, int percent) { progress_->progressed(position, percent); }));
    // written also ends the progress display, ahead of runEnded.
    connect(programmer_.get(), &Programmer::written, this, Guarded([this] { progress_->ended(false); }));
    connect(programmer_.get(), &Programmer::runEnded, this, Guarded([this](bool sendFileEnabled) {
                progress_->ended(false);
                fileSender_->setSendEnabled(sendFileEnabled);
            }));
    // Once the started program runs, the serial panel releases its modem lines. The serial panel
    // is the connection's context, so the connection ends with it.
    connect(programmer_.get(), &Programmer::programStarted, serialPanel_.get(), Guarded([this] {
                serialPanel_->releaseModemLines();
            }));
    connect(ui_.STM32ISP1, &QAction::triggered, this, Guarded([this] { STM32ISP1Click(); }));
    // The programmer's help is shown in the current language.
    programmer_->showHelp(IsEnglish);
}

void TForm1::wireRecorder(const RoomControls& rooms) {
    recorderHost_ = std::make_unique<RecorderHost>(*this);
    recorder_ = std::make_unique<Recorder>(rooms.record, *recorderHost_, *console_,
                                           Recorder::Services{*platform_.dialogs, *platform_.clock, *platform_.system});
    // Every written byte is recorded as sent.
    connect(links_, &Links::wrote, this, Guarded([this](const std::string& bytes) { recorder_->sent(bytes); }));
    // What a reader of the recording needs beside the bytes.
    connect(ComPort, &SerialComponent::afterOpen, this,
            Guarded([this] { recorder_->comment("port opened " + serialPanel_->lineSettings()); }));
    connect(ComPort, &SerialComponent::afterClose, this, Guarded([this] { recorder_->comment("port closed"); }));
    connect(links_, &Links::clientConnected, this, Guarded([this](const PeerInfo&) { recorder_->comment("connected"); }));
    connect(links_, &Links::clientDisconnected, this,
            Guarded([this](const PeerInfo&) { recorder_->comment("disconnected"); }));
    // A server's comment names the client's address and port, as in "client A:P connected".
    connect(links_, &Links::serverClientConnected, this, Guarded([this](const PeerInfo& p) {
                recorder_->comment("client " + p.remoteAddress + ":" + std::to_string(p.remotePort) + " connected");
            }));
    connect(links_, &Links::serverClientDisconnected, this, Guarded([this](const PeerInfo& p) {
                recorder_->comment("client " + p.remoteAddress + ":" + std::to_string(p.remotePort) + " disconnected");
            }));
}

void TForm1::wireWaveform() {
    // The waveform window is this window's child and starts hidden. Its data folder is looked up
    // through the platform each time it is needed.
    Form2 = new TForm2(TForm2::Services{*platform_.dialogs,
                                        [this] { return ProgramFolderFor(*platform_.system, FileKind::Data); }},
                       rxLog_, this);
    Form2->hide();
    // Values the waveform window stores go into the extra settings.
    connect(Form2, &TForm2::stored, this,
            Guarded([this](const std::string& key, const std::string& value) { extra_->set(key, value); }));
    connect(ui_.BitBtn1, &QAction::triggered, this, Guarded([this] { BitBtn1Click(); }));
}

// The waveform window comes and goes with its menu entry; it shows the
// received data as it is when it opens.
void TForm1::BitBtn1Click() {
    if (Form2->isVisible()) {
        Form2->hide();
        return;
    }
    Form2->show();
    Form2->BitBtn1Click();
}

void TForm1::STM32ISP1Click() {
    // Shows the side panel and its splitter and turns to the second page.
    ui_.Panel2->show();
    ui_.Splitter1->show();
    ui_.PageControl1->setCurrentWidget(ui_.TabSheet2);
}

void TForm1::wireShell() {
    connect(ui_.Button5, &QPushButton::clicked, this, Guarded([this] { Button5Click(); }));
    connect(ui_.Button6, &QPushButton::clicked, this, Guarded([this] { Button6Click(); }));
    connect(ui_.N10, &QAction::triggered, this, Guarded([this] { N10Click(); }));
    // Splitter moves go through RunHandler and lay out the rows again.
    ui_.Splitter1->onMoved = [this] { RunHandler([this] { multiStrings_->Splitter1Moved(); }); };
}

void TForm1::useEncoding(TextEncoding encoding) {
    // Applies the encoding to every room and checks the matching menu entry without storing it.
    // setEncoding adds the storing, and loadExtra uses this method so that loading does not write
    // the file back.
    const bool utf8 = encoding == TextEncoding::Utf8;
    (utf8 ? ui_.EncodingUtf8 : ui_.EncodingGbk)->setChecked(true);
    receiver_->setEncoding(encoding);
    sendPanel_->setEncoding(encoding);
    multiStrings_->setUtf8(utf8);
    answers_->setEncoding(encoding);
    Form2->setEncoding(encoding);
}

void TForm1::setEncoding(TextEncoding encoding) {
    useEncoding(encoding);
    extra_->set("Encoding", encoding == TextEncoding::Utf8 ? "UTF-8" : "GBK");
}

void TForm1::loadExtra() {
    extra_->load();
    // The encoding is GBK when the key is absent.
    const std::string encoding = extra_->file().value("Encoding", "GBK");
    // Any other value, such as "Encoding=latin1", is reported in the receive area and GBK is used;
    // the file is left as it is.
    if (encoding != "GBK" && encoding != "UTF-8")
        receiver_->print("\r\nvelto-extra.ini: Encoding=" + encoding + (IsEnglish ? " is not GBK or UTF-8: GBK is used.\r\n"
                                                                                : G(" 不是GBK或UTF-8: 使用GBK.\r\n")));
    useEncoding(encoding == "UTF-8" ? TextEncoding::Utf8 : TextEncoding::Gbk);
    programmer_->setVerifyAfterWrite(extra_->flag("Verify", false));
    answers_->load();
    decode_->load();
    // loadChannels returns one text per bad entry; each is reported, and that channel keeps its
    // default.
    for (const std::string& p : Form2->loadChannels(extra_->file()))
        receiver_->print("\r\nvelto-extra.ini: " + p + (IsEnglish ? ". The default is used.\r\n" : G(". 使用默认值.\r\n")));
    // The running test stops an import, which reruns this, from starting the socket a second time.
    if (extra_->flag("Socket", false) && !script_->running()) script_->startAt(script_->defaultPath());
}

void TForm1::FormCreate() {
    // Runs at construction and again after each import, and IniImported tells the two apart. The
    // first run also sets the default look and cleans up temporaries; an import only reloads.
    if (!IniImported) {
        // A system locale other than simplified Chinese gets a warning about garbled text.
        const int lang = platform_.system->defaultLangId();
        if (lang == LangChineseTaiwan) {
            receiver_->setText(G(kTaiwanWarning));
        } else if (lang == LangEnglishUS || lang == LangEnglishUK) {
            // An English locale also switches the interface to English.
            settings_->setLanguage(true);
            receiver_->setText(G(kEnglishWarning));
        }
        // The title is composed in GBK and then converted to a QString.
        setWindowTitle(GbkToQ("VELTO V" + VersionText + G("串口数据调试器  —— VELTO开发组出品")));
        // Default place and size, which readSettings replaces with any stored values.
        resize(792, 600);
        move(250, 180);
        ui_.Panel2->hide();
        ui_.Splitter1->hide();
        ui_.ProgressBar1->hide();
    }
    if (!IniImported) {
        // What saves cut short by a kill left behind: only our own names.
        try {
            // Only leftovers of the two named settings files are removed from the config folder. A
            // missing folder raises FileError, which is caught below.
            RemoveStaleTemporaries(ProgramFolderFor(*platform_.system, FileKind::Config),
                                   {"velto51.ini", "velto-extra.ini"});
        } catch (const FileError&) {
            // No folder yet: nothing to clean.
        }
    }
    // An import runs this again: the port follows the list, the rest stays.
    serialPanel_->followList();
    // The main settings are read first; the encoding and the other extras are applied after them.
    settings_->readSettings();
    loadExtra();
    // An import stops here, so the language change, the status bar sizing and the news start
    // happen once.
    if (IniImported) return;
    settings_->languageChange();
    // Status panels scale with the bar's height, so large fonts still fit.
    StatusPanels* bar = ui_.StatusBar1;
    const int h = bar->height();
    // Panel widths scale with the bar's height: at a height of 20 the first four are 100, 80, 80
    // and 500 pixels, while the last stays at 50.
    bar->setPanelWidth(0, 5 * h);
    bar->setPanelWidth(1, 4 * h);
    bar->setPanelWidth(2, 4 * h);
    bar->setPanelWidth(3, 25 * h);
    bar->setPanelWidth(4, 50);
    QFont f = bar->font();
    f.setPointSize(9);
    bar->setFont(f);
    // The proxy for the news fetch; the rest of start-up waits until the window is up.
    news_->begin();
}

void TForm1::save() { settings_->saveconfigClick(); }

// Shrinks the window to fit the screen's available area, frame included, then moves it inside that
// area. Example: an area of 1280 by 720 at the origin, a frame adding 16 by 39, and a 792 by 600
// window stored at left 1000. The size already fits, the frame is 808 wide, and left is clamped to
// 1280 - 808 = 472.
void TForm1::keepOnScreen() {
    // The first placement fits the screen's free area: a small screen, a
    // scale factor or a stored place near its edge would otherwise put the
    // send area out of reach.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect avail = s->availableGeometry();
    const QRect frame = frameGeometry(), inner = geometry();
    const int extraW = frame.width() - inner.width(), extraH = frame.height() - inner.height();
    // The floor of 1 keeps the size positive when the frame alone is larger than the area.
    const int w = std::min(width(), std::max(avail.width() - extraW, 1));
    const int h = std::min(height(), std::max(avail.height() - extraH, 1));
    if (w != width() || h != height()) resize(w, h);
    const int fw = w + extraW, fh = h + extraH;
    // When the frame is wider than the area, the upper bound is raised to the area's left edge.
    // This keeps std::clamp's bounds in order, and the window then sits at that edge.
    const int left = std::clamp(frame.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - fw));
    const int top = std::clamp(frame.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - fh));
    if (left != frame.x() || top != frame.y()) move(left, top);
}

void TForm1::setSendButtons(bool on) {
    // Enables or disables both the file panel's and the send panel's sending together.
    fileSender_->setSendEnabled(on);
    sendPanel_->setSendEnabled(on);
}

void TForm1::stopAutoSending() {
    // Stops the rows' loop and the timed send; several hosts call this before acting on the link.
    multiStrings_->stopLoop();
    sendPanel_->stopTimedSend();
}

void TForm1::wireKeys() {
    // Keys for what a user repeats, on the menu entries that show them; the
    // rooms put theirs on their own entries.
    ui_.SidePanel->setShortcut(QKeySequence(Qt::Key_F9));
    ui_.Quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // With WindowShortcut the keys act while this window is active.
    for (QAction* entry : {ui_.SidePanel, ui_.Quit}) entry->setShortcutContext(Qt::WindowShortcut);
    // F9 clicks Button5, so it toggles the panel and the button's text exactly as a click does.
    connect(ui_.SidePanel, &QAction::triggered, ui_.Button5, &QAbstractButton::click);
    // As the window's close button does (the settings are saved).
    connect(ui_.Quit, &QAction::triggered, this, &QWidget::close);
}

// Running work on the link and the automatic sends are stopped before the settings are saved. The
// news fetch is aborted, and the port and the network are closed last.
void TForm1::FormClose() {
    links_->stopNow();
    stopAutoSending();
    save();
    news_->abort();
    serialPanel_->closeForExit();
    links_->stopNetwork();
}

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // placed_ limits keepOnScreen to the first show.
    if (placed_) return;
    placed_ = true;
    keepOnScreen();  // the frame is known once the window is shown
}

void TForm1::closeEvent(QCloseEvent* e) {
    // While a run holds the link, the close is refused and the run is stopped. When the link is
    // released, close is called again through a zero-delay timer, so it runs after the release
    // signal has finished. closeAfterRun_ keeps repeated close attempts from adding more
    // connections, and the single-shot connection drops itself after one release.
    if (!closed_ && links_->held()) {
        // A long run has put its own line settings in place (the
        // programmer's rate, time stamps off): it is stopped and puts the
        // user's back as it ends, and then the window closes and saves them.
        if (!closeAfterRun_) {
            closeAfterRun_ = true;
            connect(links_, &Links::released, this, [this] { QTimer::singleShot(0, this, &QWidget::close); },
                    Qt::SingleShotConnection);
        }
        links_->stopNow();
        e->ignore();
        return;
    }
    // closed_ makes FormClose run once, even if another close event follows.
    if (!closed_) {
        closed_ = true;
        RunHandler([this] { FormClose(); });
    }
    e->accept();
}

void TForm1::Button5Click() {
    // The button's caption names what the next click will do: "Hide" while the panel shows, "EXT"
    // while it is hidden.
    if (!ui_.Panel2->isHidden()) {
        ui_.Panel2->hide();
        ui_.Splitter1->hide();
        ui_.Button5->setText(IsEnglish ? QStringLiteral("EXT") : QString::fromUtf8("扩展"));
    } else {
        ui_.Panel2->show();
        ui_.Splitter1->show();
        ui_.Button5->setText(IsEnglish ? QStringLiteral("Hide") : QString::fromUtf8("隐藏"));
    }
    multiStrings_->Splitter1Moved();
    receiver_->focus();
}

void TForm1::N10Click() {
    // The menu entry toggles the side panel but always turns to the first page.
    const bool show = !!ui_.Panel2->isHidden();
    ui_.Panel2->setVisible(show);
    ui_.Splitter1->setVisible(show);
    ui_.PageControl1->setCurrentWidget(ui_.TabSheet1);
    multiStrings_->Splitter1Moved();
}

void TForm1::Button6Click() {
    // Panel1 and Panel4 hide together, and the button shows ■ while they are hidden and ━ while
    // Panel1 shows.
    if (!ui_.Panel1->isHidden()) {
        ui_.Panel1->hide();
        ui_.Panel4->hide();
        ui_.Button6->setText(QString::fromUtf8("■"));
    } else {
        // The layout keeps Panel5 above Panel1 whatever the order of showing.
        ui_.Panel5->hide();
        ui_.Panel1->show();
        ui_.Panel5->show();
        ui_.Button6->setText(QString::fromUtf8("━"));
    }
    // Focus goes back to the receive panel after either toggle.
    receiver_->focus();
}
