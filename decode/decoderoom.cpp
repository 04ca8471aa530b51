// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/decoderoom.h"

#include <QAction>
#include <QTimer>

#include "base/clock.h"
#include "base/console.h"
#include "base/gbk.h"
#include "base/handlers.h"
#include "base/language.h"
#include "base/services.h"
#include "base/textencoding.h"
#include "decode/framedecoder.h"
#include "settings/extrasettings.h"

namespace {
// Keeps only each line's text and drops its good flag, since print needs nothing else and the
// counts are already kept in the decoder.
std::vector<std::string> Texts(const std::vector<FrameDecoder::Line>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const FrameDecoder::Line& l : lines) out.push_back(l.text);
    return out;
}
}  // namespace

DecodeRoom::DecodeRoom(const Controls& controls, Host& host, Console& console, const Services& services,
                       QObject* parent)
    : QObject(parent), c_(controls), host_(host), console_(console), s_(services) {
    idleTimer_ = new QTimer(this);
    idleTimer_->setObjectName(QStringLiteral("DecodeIdleTimer"));
    // The timer's interval is the Modbus silent interval or the packet time-out plus one, often a
    // few milliseconds, so a coarse timer could end a pause late and put the line after later
    // bytes.
    idleTimer_->setTimerType(Qt::PreciseTimer);
    connect(idleTimer_, &QTimer::timeout, this, Guarded([this] { idle(); }));
    connect(c_.DecodeSettings, &QAction::triggered, this, Guarded([this] { DecodeSettingsClick(); }));
    connect(c_.DecodeOn, &QAction::triggered, this, Guarded([this] { DecodeOnClick(); }));
    // Stays disabled until apply is given a mode other than Off.
    c_.DecodeOn->setEnabled(false);
}

DecodeRoom::~DecodeRoom() = default;

void DecodeRoom::DecodeSettingsClick() {
    // The dialog edits a copy, so a cancelled dialog changes nothing; the old Settings.mode is
    // still there for the check below.
    DecodeSettings s = Settings;
    if (!s_.dialogs.decodeSetup(s, IsEnglish)) return;
    // Choosing something to decode means wanting to see it.
    if (s.mode != DecodeSettings::Off && Settings.mode == DecodeSettings::Off) s.on = true;
    // apply runs first so that Settings holds the new values when each of its keys is written to
    // velto-extra.ini.
    apply(s);
    for (const auto& kv : DecodeSettingsValues(Settings)) s_.extra.set(kv.first, kv.second);
}

void DecodeRoom::DecodeOnClick() {
    // restart drops any half-framed bytes and zeroes the counts, even when the box only goes from
    // shown to hidden and back.
    Settings.on = c_.DecodeOn->isChecked();
    restart();
    s_.extra.setFlag("DecodeOn", Settings.on);
}

void DecodeRoom::load() {
    std::vector<std::string> problems;
    const ExtraFile& file = s_.extra.file();
    // Missing keys read as "", which ReadDecodeSettings takes as the default; any problem has
    // already turned decoding off in s, so apply still runs.
    const DecodeSettings s =
        ReadDecodeSettings([&file](const std::string& key) { return file.value(key, ""); }, problems);
    for (const std::string& p : problems)
        console_.print("\r\nvelto-extra.ini: " + p + (IsEnglish ? ". Decoding is off.\r\n" : G(". 帧解析已关闭.\r\n")));
    apply(s);
}

void DecodeRoom::apply(const DecodeSettings& settings) {
    Settings = settings;
    // The checked state follows Settings.on even while the action is disabled, so the choice comes
    // back once a mode is picked.
    c_.DecodeOn->setEnabled(Settings.mode != DecodeSettings::Off);
    c_.DecodeOn->setChecked(Settings.on);
    restart();
}

// When not showing, decoder_ stays null; received then passes reads straight to display, and
// statusText and the counts read empty and zero.
void DecodeRoom::restart() {
    // A new decoder: nothing half-framed from before, the counts from zero.
    idleTimer_->stop();
    sentLines_.clear();
    decoder_.reset();
    if (!showing()) return;
    // The timing used is kept so syncTiming can tell when the baud or the packet time-out has
    // changed.
    silentMs_ = ModbusSilentMs(host_.baud());
    gapMs_ = host_.packetTimeoutMs();
    decoder_ = std::make_unique<FrameDecoder>(Settings, silentMs_, gapMs_);
}

bool DecodeRoom::showing() const { return Settings.on && Settings.mode != DecodeSettings::Off; }

// Called only from received after decoder_ has been checked, so decoder_ is never null here.
void DecodeRoom::syncTiming() {
    const uint32_t silent = ModbusSilentMs(host_.baud()), gap = host_.packetTimeoutMs();
    if (silent == silentMs_ && gap == gapMs_) return;
    silentMs_ = silent;
    gapMs_ = gap;
    decoder_->setTiming(silent, gap);
}

void DecodeRoom::received(const RxReads& reads, const std::function<void(const RxReads&)>& display) {
    if (!decoder_) return display(reads);
    // Lines of an earlier send are printed first, because they belong before any bytes read after
    // it.
    flushSent();
    syncTiming();
    // Each frame's line right where the frame ends: a pause before a read
    // ends what waited, a frame whose length is known ends inside the read.
    const uint32_t now = s_.clock.tickCount();
    RxReads run;
    // Reads gathered so far are displayed before the lines, so each line sits right under the
    // bytes that ended its frame; for example, reads A and B where B's pause ends A's frame give
    // display(A), the line, then B.
    const auto show = [&](const std::vector<FrameDecoder::Line>& lines) {
        if (lines.empty()) return;
        if (!run.empty()) display(run);
        run.clear();
        print(Texts(lines));
    };
    for (const RxRead& r : reads) {
        // Reads without a timestamp are dated by the clock at the batch's arrival.
        const uint32_t tick = r.stamped ? r.tick : now;
        show(decoder_->idle(tick, IsEnglish));
        run.push_back(r);
        show(decoder_->received(r.bytes, tick, IsEnglish));
    }
    if (!run.empty()) display(run);
    // Only a pause can end what waits, so the timer is armed; a running timer is left alone rather
    // than restarted by each batch. For a 20 ms time-out it runs every 21 ms, one past the gap, as
    // FrameDecoder's flush also uses.
    if (decoder_->waiting() && !idleTimer_->isActive())
        idleTimer_->start(static_cast<int>(Settings.mode == DecodeSettings::ModbusRtu ? silentMs_ : gapMs_ + 1));
}

// The timer repeats until nothing waits, so an early tick just tries again on the next one.
void DecodeRoom::idle() {
    if (!decoder_) return idleTimer_->stop();
    // Reads the window has not yet taken must go through received first, or a frame could be
    // closed before bytes that belong to it.
    if (host_.readsWaiting()) return;
    print(Texts(decoder_->idle(s_.clock.tickCount(), IsEnglish)));
    if (!decoder_->waiting()) idleTimer_->stop();
}

void DecodeRoom::sent(const std::string& bytes) {
    if (!decoder_) return;
    for (std::string& line : Texts(decoder_->sent(bytes, s_.clock.tickCount(), IsEnglish)))
        sentLines_.push_back(std::move(line));
    if (sentLines_.empty()) return;
    // The sender echoes after its write returns: the line comes after it.
    QTimer::singleShot(0, this, Guarded([this] { flushSent(); }));
}

void DecodeRoom::flushSent() {
    std::vector<std::string> lines;
    // Swapping empties sentLines_ before printing, so a second flush prints nothing twice.
    lines.swap(sentLines_);
    print(lines);
}

void DecodeRoom::print(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    // A line of its own under the frame, in the window's GBK.
    std::string text;
    // Each line is framed by CR LF on both sides and converted from UTF-8, in which the texts are
    // built, to GBK.
    for (const std::string& l : lines) text += "\r\n" + Reencode(l, TextEncoding::Utf8, TextEncoding::Gbk) + "\r\n";
    console_.print(text);
}

// The counts cover only what the current decoder has seen since its last restart.
QString DecodeRoom::statusText() const {
    if (!decoder_) return QString();
    return (IsEnglish ? QStringLiteral("Frames: ok %1 bad %2") : QString::fromUtf8("帧: 好 %1 坏 %2"))
        .arg(decoder_->goodCount())
        .arg(decoder_->badCount());
}

uint64_t DecodeRoom::goodCount() const { return decoder_ ? decoder_->goodCount() : 0; }
uint64_t DecodeRoom::badCount() const { return decoder_ ? decoder_->badCount() : 0; }
