// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fakes/fakes.h"

// Scripted fakes of the serial port, clock and dialogs, used by tests. The serial fake keeps an
// open flag that writes, line drives and scripted events check, appends each step to a log, and
// emits the port's signals only while open. Scripted events such as arriving bytes, line changes
// and a lost device drive those signals. The dialog fakes pop queued answers in order, treating an
// empty queue as Cancel. The clock moves its tick and wall time together.
void FakeSerialComponent::open() {
    if (open_) return;
    if (failOpen) throw SerialError(openErrorKind, "fake: cannot open " + s_.portName);
    open_ = true;
    // A refused rate resets the flag and rethrows, so a failed open leaves the port closed and
    // emits nothing.
    try {
        reconfigure();
    } catch (...) {
        open_ = false;
        throw;
    }
    lostWhileOpen_ = false;
    log.push_back("open " + s_.portName);
    emit afterOpen();
    // The current line states are sent right after opening, so listeners start in step with the
    // fake's lines.
    emit ctsChange(cts);
    emit dsrChange(dsr);
    emit rlsdChange(rlsd);
}

void FakeSerialComponent::close() {
    if (!open_) return;
    open_ = false;
    lostWhileOpen_ = false;
    log.push_back("close");
    emit afterClose();
}

void FakeSerialComponent::reconfigure() {
    if (refusedRates.count(effectiveBaud())) throw SerialError(SerialError::Unsupported, "fake: rate refused");
    log.push_back("rate " + std::to_string(effectiveBaud()));
}

void FakeSerialComponent::driveLine(const std::string& line, bool refused, bool on) {
    if (!open_) throw SerialError(SerialError::NotOpen, "not open");
    if (refused) {
        // The refused line closes the port, emitting afterClose, before the error reaches the
        // caller.
        close();
        throw SerialError(SerialError::Io, "fake: " + line + " refused");
    }
    log.push_back(line + (on ? "=1" : "=0"));
}

void FakeSerialComponent::setDTR(bool on) { driveLine("DTR", failDtr, on); }
void FakeSerialComponent::setRTS(bool on) { driveLine("RTS", failRts, on); }

std::string FakeSerialComponent::read(int count) {
    // A negative count reads nothing; a count past the waiting bytes returns them all.
    std::string out = input.substr(0, static_cast<size_t>(std::max(0, count)));
    input.erase(0, out.size());
    return out;
}

void FakeSerialComponent::write(const std::string& bytes) {
    if (!open_) throw SerialError(SerialError::NotOpen, "not open");
    if (failWrite) throw SerialError(SerialError::Io, "fake: write failed");
    written += bytes;
    writeSizes.push_back(bytes.size());
    if (onWrite) onWrite();
}

void FakeSerialComponent::arrive(const std::string& bytes) {
    input += bytes;
    // Bytes that arrive while closed are kept and first reported by a later arrive once open.
    if (open_ && !input.empty()) emit rxChar(static_cast<int>(input.size()));
}

void FakeSerialComponent::setLines(bool c, bool d, bool r) {
    // New states are stored even while closed, but only lines that changed are signalled, and only
    // when open.
    bool oc = cts, od = dsr, orl = rlsd;
    cts = c;
    dsr = d;
    rlsd = r;
    if (!open_) return;
    if (c != oc) emit ctsChange(c);
    if (d != od) emit dsrChange(d);
    if (r != orl) emit rlsdChange(r);
}

void FakeSerialComponent::fill80Percent() { emit rx80Full(); }

void FakeSerialComponent::loseDevice() {
    if (!open_) return;
    open_ = false;
    // Marks the close as a loss rather than a requested close.
    lostWhileOpen_ = true;
    log.push_back("lost");
    emit afterClose();
}

void FakeClock::advance(uint32_t ms) {
    tick += ms;
    int total = ((time.hour * 60 + time.minute) * 60 + time.second) * 1000 + time.msec + static_cast<int>(ms);
    // Wraps at midnight: 23:59:59.500 plus 600 ms gives 86400100, which leaves 100, that is
    // 00:00:00.100.
    total %= 24 * 3600 * 1000;
    time.msec = total % 1000;
    time.second = total / 1000 % 60;
    time.minute = total / 60000 % 60;
    time.hour = total / 3600000;
}

bool FakeDialogs::inputQuery(const std::string& title, const std::string& prompt, std::string& value) {
    queries.emplace_back(title, prompt);
    // With no scripted answer the query counts as cancelled and value is left untouched.
    if (inputAnswers.empty()) return false;
    auto a = inputAnswers.front();
    inputAnswers.pop_front();
    if (a.first) value = a.second;
    return a.first;
}

void FakeDialogs::chooseFont(QFont& font, QColor& color) {
    fontPreset = font;
    if (!fontAnswerSet) return;
    font = fontAnswer;
    color = fontColourAnswer;
}

bool FakeDialogs::chooseColor(QColor& color) {
    if (colourAnswers.empty()) return false;
    auto a = colourAnswers.front();
    colourAnswers.pop_front();
    if (a.first) color = a.second;
    return a.first;
}

bool FakeDialogs::serialSetup(SerialSettings& settings, const std::vector<std::string>&) {
    ++setupShown;
    return setupAnswer ? setupAnswer(settings) : false;
}

bool FakeDialogs::openFile(QString& path) {
    ++openShown;
    if (openAnswers.empty()) return false;
    const QString answer = openAnswers.front();
    openAnswers.pop_front();
    // An empty queued name is used up and counts as Cancel, leaving path unchanged.
    if (answer.isEmpty()) return false;
    path = answer;
    return true;
}
