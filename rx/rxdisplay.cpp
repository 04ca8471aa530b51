// The receive window's handlers: every received chunk passes displayCOMdata.
#include <QFontInfo>
#include <QLayout>
#include <QKeyEvent>

#include "app/commainform.h"
#include "rx/capture.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "base/numtext.h"
#include "rx/rxconvert.h"
#include "ui/keys.h"
#include "ui/receiveview.h"

namespace {
constexpr int kProgressDelayMs = 200;    // a conversion shows its progress after this
constexpr size_t kViewCapFactor = 4;      // the window at most this many display limits

const char kTimeoutNoteEn[] =
    "\r\nNOTE:\"ShowPacket time\" must be lesser than Packet interval time.\r\nBetween ◇ and □,It's Transmitted "
    "data.After ◆,It's Received data.\r\n";
const char kTimeoutNoteCn[] =
    "\r\n提示:‘超时换行时间’必须比收到的数据包之间的间隔时间短一些，才能正确显示。\r\n◇和□之间是发送的数据包,"
    "◆之后是接收的数据包.";
}  // namespace

void TForm1::wireReceive() {
    applyViewCap();
    connect(links_, &Links::received, this, Guarded([this](const std::string& bytes) {
                displayCOMdata(bytes, static_cast<int>(bytes.size()));
            }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(CheckBox5, &QCheckBox::toggled, this, Guarded([this] { CheckBox5Click(); }));
    connect(timeoutCRLF, &QCheckBox::toggled, this, Guarded([this] { timeoutCRLFClick(); }));
    connect(SpeedButton2, &QAction::triggered, this, Guarded([this] { SpeedButton2Click(); }));
    connect(SpeedButton1, &QAction::triggered, this, Guarded([this] { SpeedButton1Click(); }));
    connect(N200K, &QAction::triggered, this, Guarded([this] { N200KClick(); }));
    connect(N500K, &QAction::triggered, this, Guarded([this] { N500KClick(); }));
    connect(N1M, &QAction::triggered, this, Guarded([this] { N1MClick(); }));
    connect(N2M, &QAction::triggered, this, Guarded([this] { N2MClick(); }));
    connect(N5M, &QAction::triggered, this, Guarded([this] { N5MClick(); }));
    OnEvent(timeoutText, QEvent::KeyPress, [this](QEvent* e) {
        return !FilterKeyPress(static_cast<QKeyEvent*>(e), [this](char& key) { return timeoutTextKeyPress(key); });
    });
    OnEvent(timeoutText, QEvent::FocusOut, [this](QEvent*) {
        timeoutTextExit();
        return false;
    });
}

void TForm1::showProgress(int pos) {
    // The bar appears only when a conversion lasts long enough to be seen:
    // nothing else runs meanwhile, and a show and hide per chunk would make
    // the window under it repaint for nothing, chunk after chunk.
    if (pos < 0) {
        progressClock_.invalidate();
        ProgressBar1->hide();
        return;
    }
    if (pos == 0) progressClock_.start();
    ProgressBar1->setValue(pos);
    if (ProgressBar1->isHidden() && progressClock_.isValid() && progressClock_.elapsed() >= kProgressDelayMs) {
        ProgressBar1->show();
        centralWidget()->layout()->activate();
        ProgressBar1->repaint();
    }
}

void TForm1::displayCOMdata(const std::string& data, int count) {
    if (capture_->capturing()) capture_->append(data, count);
    ReceiveLog::Options options;
    options.hex = CheckBox5->isChecked();
    options.packets = timeoutCRLF->isChecked();
    if (options.packets) options.packetTimeoutMs = ParseInt32Def(timeoutText->text().toStdString(), 1);
    const ReceiveLog::Shown shown = rxLog_.append(
        data, platform_.clock->tickCount(), options,
        [this] {
            const LocalTime t = platform_.clock->localTime();
            return PacketHeader(t.hour, t.minute, t.second, t.msec, IsEnglish);
        },
        [this](int pos) { showProgress(pos); });
    winprint(shown.text);
    if (shown.trimmed) setMemoFromLog(rxLog_.refill(options.hex));
}

void TForm1::setMemoFromLog(const std::string& bytes) {
    // Only what the window would keep: the log may be many times longer.
    const size_t keep = static_cast<size_t>(Memo->maxChars()) / 4 * 3;
    const size_t start = GbkTailStart(bytes, keep);
    Memo->clear();
    Memo->appendGbk(bytes.data() + start, bytes.size() - start);
    Memo->scrollToEnd();
}

void TForm1::Button1Click() {
    Memo->clear();
    sender_->TxCount = 0;
    rxLog_.clear();
    Memo->setFocus();
}

void TForm1::CheckBox5Click() { setMemoFromLog(CheckBox5->isChecked() ? rxLog_.RxHexLog : rxLog_.RxTextLog); }

void TForm1::timeoutCRLFClick() {}

bool TForm1::timeoutTextKeyPress(char& key) {
    const bool keep = (key >= '0' && key <= '9') || key == '\b';
    if (!keep) key = 0;
    if (timeoutText->text().isEmpty()) timeoutText->setText(QStringLiteral("1"));
    return keep;
}

void TForm1::timeoutTextExit() {
    const int32_t period = ParseInt32Def(QToGbk(Edit1->text()), 0);
    const int32_t timeout = ParseInt32Def(QToGbk(timeoutText->text()), 0);
    if (period < timeout) platform_.dialogs->message(IsEnglish ? G(kTimeoutNoteEn) : G(kTimeoutNoteCn));
}

void TForm1::SpeedButton2Click() {
    // The dialog starts on the font the window really shows: a family it
    // cannot find (宋体 on most Linux systems) would open it on another.
    const QFont shown = Memo->font();
    QFont font(QFontInfo(shown).family());
    font.setPointSizeF(shown.pointSizeF());
    font.setWeight(shown.weight());
    font.setItalic(shown.italic());
    QColor colour = Memo->textColor();
    platform_.dialogs->chooseFont(font, colour);
    Memo->setFont(font);
    Memo->setTextColor(colour);
    save();
}

void TForm1::SpeedButton1Click() {
    QColor colour = Memo->backgroundColor();
    if (!platform_.dialogs->chooseColor(colour)) return;
    Memo->setBackgroundColor(colour);
    save();
}

void TForm1::setDisplayLimit(QAction* entry, uint32_t limit) {
    for (QAction* a : {N200K, N500K, N1M, N2M, N5M}) a->setChecked(false);
    entry->setChecked(true);
    rxLog_.DisplayLimit = limit;
    applyViewCap();
}

void TForm1::applyViewCap() {
    // Echoes and messages grow the window without received data; it keeps
    // a few display limits' worth, never less than a megabyte.
    Memo->setMaxChars(static_cast<qsizetype>(std::max<size_t>(kViewCapFactor * rxLog_.DisplayLimit, 1 << 20)));
}

void TForm1::N200KClick() { setDisplayLimit(N200K, 200000); }
void TForm1::N500KClick() { setDisplayLimit(N500K, 500000); }
void TForm1::N1MClick() { setDisplayLimit(N1M, 1000000); }
void TForm1::N2MClick() { setDisplayLimit(N2M, 2000000); }
void TForm1::N5MClick() { setDisplayLimit(N5M, 5000000); }
