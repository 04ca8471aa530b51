// SPDX-License-Identifier: GPL-3.0-or-later
#include "rx/receiver.h"

#include <QAction>
#include <QCheckBox>
#include <QFontInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTime>
#include <algorithm>

#include "base/clock.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/kepttexts.h"
#include "base/language.h"
#include "base/numtext.h"
#include "base/services.h"
#include "rx/receivelog.h"
#include "rx/rxconvert.h"
#include "ui/keys.h"
#include "ui/panels.h"
#include "ui/receiveview.h"
#include "ui/storedvalue.h"

namespace {
// Runs the receive window. Each batch of reads goes through ReceiveLog::append, which keeps the
// raw, HEX and text logs and returns what to add. The view (Memo) shows that text in the chosen
// encoding, or is refilled from the tail of a log after a trim, a switch of display mode or a
// change of encoding. The display-limit entries set the log's limit and the view's character cap
// together. Settings go out through store() and come back through beginRestore(), restore() and
// endRestore(). During a restore, font and colours gather in a Restoring record and CheckBox5's
// signals are blocked, so the look and the display mode are each applied once at the end.
constexpr size_t kViewCapFactor = 4;      // the window at most this many display limits

const char kTimeoutNoteEn[] =
    "\r\nNOTE:\"ShowPacket time\" must be lesser than Packet interval time.\r\nBetween ◇ and □,It's Transmitted "
    "data.After ◆,It's Received data.\r\n";
const char kTimeoutNoteCn[] =
    "\r\n提示:‘超时换行时间’必须比收到的数据包之间的间隔时间短一些，才能正确显示。\r\n◇和□之间是发送的数据包,"
    "◆之后是接收的数据包.";
// 0x00BBGGRR, as the settings file stores colours.
int32_t ColourValue(const QColor& c) { return c.red() | c.green() << 8 | c.blue() << 16; }
// Inverse of ColourValue: for example, 255 gives pure red and 16777215 gives white.
QColor ColourOf(int32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
}  // namespace

Receiver::Receiver(const Controls& controls, Host& host, ReceiveLog& log, KeptTexts& kept, const Services& services,
                   QObject* parent)
    : QObject(parent), c_(controls), host_(host), log_(log), kept_(kept), s_(services) {
    // The view's cap is set from the log's starting limit before anything is shown.
    applyViewCap();
    connect(c_.Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(c_.CheckBox5, &QCheckBox::toggled, this, Guarded([this] { CheckBox5Click(); }));
    connect(c_.timeoutCRLF, &QCheckBox::toggled, this, Guarded([this] { timeoutCRLFClick(); }));
    connect(c_.SpeedButton2, &QAction::triggered, this, Guarded([this] { SpeedButton2Click(); }));
    connect(c_.SpeedButton1, &QAction::triggered, this, Guarded([this] { SpeedButton1Click(); }));
    connect(c_.N200K, &QAction::triggered, this, Guarded([this] { N200KClick(); }));
    connect(c_.N500K, &QAction::triggered, this, Guarded([this] { N500KClick(); }));
    connect(c_.N1M, &QAction::triggered, this, Guarded([this] { N1MClick(); }));
    connect(c_.N2M, &QAction::triggered, this, Guarded([this] { N2MClick(); }));
    connect(c_.N5M, &QAction::triggered, this, Guarded([this] { N5MClick(); }));
    connect(c_.Memo, &ReceiveView::clearRequested, this, Guarded([this] { Button1Click(); }));
    // Turns selected display text back into bytes using the current display mode and encoding,
    // then gives them as trimmed HEX text.
    c_.Memo->hexOfSelection = [this](const QString& selected) {
        return QString::fromLatin1(
                   BytesToHexText(ReceivedBytesOf(selected, hexDisplay(), Encoding == TextEncoding::Utf8)).c_str())
            .trimmed();
    };
    // Returning true swallows the key; timeoutTextKeyPress() zeroes any key it rejects.
    OnEvent(c_.timeoutText, QEvent::KeyPress, [this](QEvent* e) {
        return !FilterKeyPress(static_cast<QKeyEvent*>(e), [this](char& key) { return timeoutTextKeyPress(key); });
    });
    OnEvent(c_.timeoutText, QEvent::FocusOut, [this](QEvent*) {
        // Returning false lets the focus change go on as usual.
        timeoutTextExit();
        return false;
    });
    EnterClicksDefault(c_.timeoutText);
    c_.ClearWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    c_.FindInWindow->setShortcut(QKeySequence::Find);
    for (QAction* entry : {c_.ClearWindow, c_.FindInWindow}) entry->setShortcutContext(Qt::WindowShortcut);
    // Ctrl+Shift+L clicks Button1, so clearing takes the same path as the button.
    connect(c_.ClearWindow, &QAction::triggered, c_.Button1, &QAbstractButton::click);
    connect(c_.FindInWindow, &QAction::triggered, this, Guarded([this] { openFind(); }));
    // The first start's look; the settings file may change it.
    setLook(textFont(), Qt::black, Qt::white);
}

void Receiver::print(const std::string& text) {
    // At the end of the text; the view follows it unless the user has
    // scrolled back to read (then a sign says that more came below).
    c_.Memo->appendGbk(text);
}

void Receiver::showData(const std::string& bytes) {
    // GBK bytes go to the view as they are; other encodings are decoded first, and an empty chunk
    // is skipped.
    if (Encoding == TextEncoding::Gbk) c_.Memo->appendGbk(bytes);
    else if (!bytes.empty()) c_.Memo->appendText(DecodeText(bytes, Encoding));
}

void Receiver::setEncoding(TextEncoding encoding) {
    if (encoding == Encoding) return;
    Encoding = encoding;
    // The kept text is converted and a held lead byte dropped; in HEX mode the view is not
    // refilled, since HEX text does not depend on the encoding.
    log_.changeEncoding(encoding == TextEncoding::Utf8);
    if (!c_.CheckBox5->isChecked()) setMemoFromLog(log_.textLog());
}

void Receiver::setEnglish(bool english) { c_.Memo->setEnglish(english); }

void Receiver::openFind() { c_.Memo->openFind(); }
void Receiver::clear() { c_.Memo->clear(); }
void Receiver::setText(const std::string& text) { c_.Memo->setGbkText(text); }
void Receiver::focus() { c_.Memo->setFocus(); }
void Receiver::showNow() { c_.Memo->viewport()->repaint(); }
std::string Receiver::shownText() const {
    std::string text;
    // Each displayed line is encoded back in the current encoding and ends with CRLF, the last one
    // included.
    for (const QString& line : c_.Memo->displayedLines()) {
        text += EncodeText(line, Encoding);
        text += "\r\n";
    }
    return text;
}

void Receiver::onKey(std::function<void(QKeyEvent*)> handler) { c_.Memo->onKey = std::move(handler); }
void Receiver::removeLastChar() { c_.Memo->removeLastChar(); }
void Receiver::copySelection() { c_.Memo->copy(); }
void Receiver::selectAll() { c_.Memo->selectAll(); }

bool Receiver::hexDisplay() const { return c_.CheckBox5->isChecked(); }
uint32_t Receiver::packetTimeoutMs() const {
    // Empty or unparsable text gives 1, and a negative number gives 0.
    return static_cast<uint32_t>(std::max(ParseInt32Def(c_.timeoutText->text().toStdString(), 1), 0));
}
bool Receiver::timeStamps() const { return c_.timeoutCRLF->isChecked(); }
void Receiver::setTimeStamps(bool on) { c_.timeoutCRLF->setChecked(on); }
// Reuses the mode handler, which reloads the view from the log of the current mode.
void Receiver::refill() { CheckBox5Click(); }
QFont Receiver::textFont() const { return c_.Memo->font(); }
void Receiver::setLook(const QFont& font, const QColor& text, const QColor& background) {
    c_.Memo->setFont(font);
    c_.Memo->setTextColor(text);
    c_.Memo->setBackgroundColor(background);
}

void Receiver::markOptions(const QColor& face) {
    for (QCheckBox* c : {c_.CheckBox5, c_.timeoutCRLF}) SetWidgetBackground(c, c->isChecked() ? kOptionYellow : face);
    c_.Label1->setEnabled(timeStamps());  // the time-out's caption rests with the time stamps
}

void Receiver::applyDisplayLimit(int32_t value) {
    const struct {
        QAction* entry;
        uint32_t limit;
    } sizes[] = {{c_.N200K, 200000}, {c_.N500K, 500000}, {c_.N1M, 1000000}, {c_.N2M, 2000000}, {c_.N5M, 5000000}};
    for (const auto& s : sizes)
        if (value >= 0 && static_cast<uint32_t>(value) == s.limit) return setDisplayLimit(s.entry, s.limit);
    // Below the smallest size every chunk would trim and refill the window.
    setDisplayLimit(c_.N500K, static_cast<uint32_t>(std::max<int32_t>(value, 200000)));
}

void Receiver::displayCOMdata(const std::string& data, int count) {
    (void)count;  // every byte of a chunk is new here
    // One unstamped read, so it takes the batch's time.
    displayReads({RxRead{data, 0, false}});
}

void Receiver::displayReads(const RxReads& reads) {
    ReceiveLog::Options options;
    options.hex = c_.CheckBox5->isChecked();
    options.utf8 = Encoding == TextEncoding::Utf8;
    options.packets = c_.timeoutCRLF->isChecked();
    // Empty or unparsable text gives a packet time-out of 1 ms.
    if (options.packets) options.packetTimeoutMs = ParseInt32Def(c_.timeoutText->text().toStdString(), 1);
    const uint32_t now = s_.clock.tickCount();
    // Each read keeps its own time (pauses between reads split packets as
    // they came); the window takes the whole batch's text at once.
    std::string shown;
    bool trimmed = false;
    for (const RxRead& r : reads) {
        // A read without a stamp takes the batch's tick.
        const uint32_t at = r.stamped ? r.tick : now;
        const ReceiveLog::Shown s = log_.append(
            r.bytes, at, options,
            [this, age = now - at] {
                LocalTime t = s_.clock.localTime();
                // Example: at 12:00:00.500 with an age of 700 ms, the header shows 11:59:59.800.
                // An age of 0, or of a day or more (including a wrapped tick), keeps the current
                // time.
                if (age > 0 && age < 24u * 3600u * 1000u) {
                    const QTime then = QTime(t.hour, t.minute, t.second, t.msec).addMSecs(-static_cast<int>(age));
                    t.hour = then.hour();
                    t.minute = then.minute();
                    t.second = then.second();
                    t.msec = then.msec();
                }
                return PacketHeader(t.hour, t.minute, t.second, t.msec, IsEnglish);
            },
            [this](int pos) { emit conversionProgress(pos); });
        trimmed = trimmed || s.trimmed;
        // Once a trim happens, text stops being gathered, because the refill shows the whole log,
        // later reads included.
        if (!trimmed) shown += s.text;
    }
    // A trim shows the log again, later reads included.
    if (trimmed) setMemoFromLog(log_.refill(options.hex));
    else showData(shown);
}

void Receiver::setMemoFromLog(const std::string& bytes) {
    // Only what the window would keep: the log may be many times longer.
    const size_t keep = static_cast<size_t>(c_.Memo->maxChars()) / 4 * 3;
    const bool utf8 = Encoding == TextEncoding::Utf8;
    const size_t start = TextTailStart(bytes, keep, utf8);
    c_.Memo->clear();
    c_.Memo->appendText(DecodeText(bytes.data() + start, bytes.size() - start, Encoding));
    c_.Memo->scrollToEnd();
}

void Receiver::Button1Click() {
    c_.Memo->clear();
    // Clearing also resets the host's count of sent bytes.
    host_.clearSentCount();
    // The logs and the count are emptied; the log's running total goes on.
    log_.clear();
    c_.Memo->setFocus();
}

void Receiver::CheckBox5Click() {
    c_.Memo->setHexShown(c_.CheckBox5->isChecked());
    // The view is reloaded from the log that matches the new mode.
    setMemoFromLog(c_.CheckBox5->isChecked() ? log_.hexLog() : log_.textLog());
}

void Receiver::timeoutCRLFClick() {}

bool Receiver::timeoutTextKeyPress(char& key) {
    // Only digits and backspace pass; any other key is set to 0.
    const bool keep = (key >= '0' && key <= '9') || key == '\b';
    if (!keep) key = 0;
    // An empty field is given "1" before the key takes effect.
    if (c_.timeoutText->text().isEmpty()) c_.timeoutText->setText(QStringLiteral("1"));
    return keep;
}

void Receiver::timeoutTextExit() {
    const int32_t period = host_.sendPeriodMs();
    const int32_t timeout = ParseInt32Def(QToGbk(c_.timeoutText->text()), 0);
    // Warns when the packet time-out is longer than the host's send period.
    if (period < timeout) s_.dialogs.message(IsEnglish ? G(kTimeoutNoteEn) : G(kTimeoutNoteCn));
}

void Receiver::SpeedButton2Click() {
    // The dialog starts on the font the window really shows: a family it
    // cannot find (宋体 on most Linux systems) would open it on another.
    const QFont shown = c_.Memo->font();
    // QFontInfo gives the family the view actually uses.
    QFont font(QFontInfo(shown).family());
    font.setPointSizeF(shown.pointSizeF());
    font.setWeight(shown.weight());
    font.setItalic(shown.italic());
    QColor colour = c_.Memo->textColor();
    s_.dialogs.chooseFont(font, colour);
    c_.Memo->setFont(font);
    // Font and colour are applied, and lookChanged is emitted, for the settings to store.
    c_.Memo->setTextColor(colour);
    emit lookChanged();
}

void Receiver::SpeedButton1Click() {
    QColor colour = c_.Memo->backgroundColor();
    // A cancelled colour dialog leaves the background and the look unchanged.
    if (!s_.dialogs.chooseColor(colour)) return;
    c_.Memo->setBackgroundColor(colour);
    emit lookChanged();
}

void Receiver::setDisplayLimit(QAction* entry, uint32_t limit) {
    // The five entries are kept exclusive by hand: all are cleared, then the chosen one is
    // checked.
    for (QAction* a : {c_.N200K, c_.N500K, c_.N1M, c_.N2M, c_.N5M}) a->setChecked(false);
    entry->setChecked(true);
    log_.setDisplayLimit(limit);
    // The view's character cap follows the new limit.
    applyViewCap();
}

void Receiver::applyViewCap() {
    // Echoes and messages grow the window without received data; it keeps
    // a few display limits' worth, never less than a megabyte.
    c_.Memo->setMaxChars(static_cast<qsizetype>(std::max<size_t>(kViewCapFactor * log_.displayLimit(), 1 << 20)));
}

void Receiver::N200KClick() { setDisplayLimit(c_.N200K, 200000); }
void Receiver::N500KClick() { setDisplayLimit(c_.N500K, 500000); }
void Receiver::N1MClick() { setDisplayLimit(c_.N1M, 1000000); }
void Receiver::N2MClick() { setDisplayLimit(c_.N2M, 2000000); }
void Receiver::N5MClick() { setDisplayLimit(c_.N5M, 5000000); }

Receiver::~Receiver() = default;

void Receiver::store(StoredValues& values) {
    const QFont font = c_.Memo->font();
    values[SettingKey::HexDisplay] = FlagValue(c_.CheckBox5);
    values[SettingKey::TimeStamps] = FlagValue(c_.timeoutCRLF);
    values[SettingKey::PacketTimeout] = TextValue(kept_, c_.timeoutText);
    values[SettingKey::Background] = std::to_string(ColourValue(c_.Memo->backgroundColor()));
    values[SettingKey::DisplayLimit] = std::to_string(log_.displayLimit());
    values[SettingKey::FontName] = kept_.bytes(c_.Memo, font.family());
    // The point size is rounded to the nearest whole number, so 10.5 is stored as 11.
    values[SettingKey::FontSize] = std::to_string(static_cast<int>(font.pointSizeF() + 0.5));
    values[SettingKey::TextColour] = std::to_string(ColourValue(c_.Memo->textColor()));
}

void Receiver::beginRestore() {
    // Starts from the view's current look, so that keys missing from the file keep it.
    restoring_ = std::make_unique<Restoring>();
    restoring_->font = c_.Memo->font();
    restoring_->text = c_.Memo->textColor();
    restoring_->background = c_.Memo->backgroundColor();
    restoring_->hexShown = c_.CheckBox5->isChecked();
    // The display mode is shown once, at the end: a file that repeats its
    // key thousands of times stays quick.
    blockHex_ = std::make_unique<QSignalBlocker>(c_.CheckBox5);
}

bool Receiver::restore(const IniRecord& r) {
    // The first record starts a restore when beginRestore() was not called.
    if (!restoring_) beginRestore();
    Restoring& to = *restoring_;
    const std::string& v = r.f2;
    switch (r.setting()) {
        case SettingKey::HexDisplay: SetFlagValue(c_.CheckBox5, v); return true;  // shown at the end
        case SettingKey::TimeStamps: SetFlagValue(c_.timeoutCRLF, v); return true;
        case SettingKey::PacketTimeout: SetTextValue(kept_, c_.timeoutText, v); return true;
        // Unparsable text gives white.
        case SettingKey::Background: to.background = ColourOf(ParseInt32Def(v, 16777215)); break;
        // Applied at once, which checks an entry and sets the view's cap.
        case SettingKey::DisplayLimit: applyDisplayLimit(ParseInt32Def(v, 0)); return true;
        case SettingKey::FontName: to.font.setFamily(kept_.keep(c_.Memo, v)); break;
        // Unparsable text gives size 9; any value is held to 1 through 1000.
        case SettingKey::FontSize: to.font.setPointSize(std::clamp(ParseInt32Def(v, 9), 1, 1000)); break;
        case SettingKey::TextColour: to.text = ColourOf(ParseInt32Def(v, 0)); break;
        default: return false;
    }
    // Only font and colour keys reach here, and they mark the look to be applied at the end.
    to.lookChanged = true;
    return true;
}

void Receiver::endRestore() {
    if (!restoring_) return;
    // A copy is taken because the record is released on the next line.
    const Restoring to = *restoring_;
    restoring_.reset();
    // Unblocks CheckBox5 before any refill.
    blockHex_.reset();
    if (to.lookChanged) setLook(to.font, to.text, to.background);
    // The view is refilled once, only when the HEX box ends in a different state than before the
    // restore.
    if (c_.CheckBox5->isChecked() != to.hexShown) refill();
}
