// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/flashcli.h"

#include <QString>
#include <chrono>
#include <cstring>

#include "base/gbk.h"
#include "base/safefile.h"
#include "isp/isprun.h"
#include "isp/ttybootport.h"

namespace {
// The run's texts in the terminal's encoding, its CR LF as LF.
std::string ForTerminal(const std::string& gbk) {
    // Decodes the GBK bytes, re-encodes them for the locale, then drops each CR directly followed
    // by LF: CR LF between two letters becomes a single LF, while a lone CR stays.
    std::string s = GbkToQ(gbk).toLocal8Bit().toStdString();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

// Takes the programming run's callbacks and writes them to out, either as a bar redrawn in place
// (columns > 0) or as plain lines; bar_ and atLineStart_ keep bars and texts from running into
// each other.
class StderrConsole : public IspConsole {
public:
    // columns: the terminal's width; 0 when out is no terminal or its width
    // is unknown (plain lines then).
    StderrConsole(std::FILE* out, int columns) : out_(out), columns_(columns) {}
    void print(const std::string& text) override {
        // A bar still on its line is ended first, so the text starts on a line of its own.
        endBar();
        std::fputs(ForTerminal(text).c_str(), out_);
        // Remembered so the next bar or progress line knows whether it must first end this text's
        // line.
        atLineStart_ = !text.empty() && text.back() == '\n';
        std::fflush(out_);
    }
    void started() override { start_ = std::chrono::steady_clock::now(); }
    void progress(bool last, uint64_t position, int percent) override {
        // The last call is shown as 100 % whatever percent it brings, which also closes the bar or
        // forces the final plain line.
        report("write", position + 256, last ? 100 : percent, last);
    }
    void reading(uint64_t position, uint32_t length) override {
        // Position 0 starts a phase: the rate clock restarts and nothing is printed.
        if (position == 0) {
            start_ = std::chrono::steady_clock::now();
            return;
        }
        // The divisor is at least 1; position 512 of 1024 gives 50 %, and reaching length marks
        // the report as the last.
        report("read", position, static_cast<int>(position * 100 / std::max<uint32_t>(length, 1)), position >= length);
    }
    void verifying(uint64_t position, uint32_t length) override {
        if (position == 0) {
            start_ = std::chrono::steady_clock::now();
            return;
        }
        report("verify", position, static_cast<int>(position * 100 / std::max<uint32_t>(length, 1)), position >= length);
    }
    void sent(uint32_t) override {}
    // Called once after the run, so the result lines that follow start at the beginning of a line.
    void finish() {
        endBar();
        if (!atLineStart_) std::fputc('\n', out_);
        std::fflush(out_);
    }

private:
    void report(const char* what, uint64_t bytes, int percent, bool last) {
        // Keeps a position beyond the length from overfilling the bar or printing more than 100 %.
        percent = std::min(percent, 100);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Bytes per second divided by 1024; 0 when no time has passed since start_, so there is no
        // division by zero.
        const double rate = s > 0 ? bytes / s / 1024 : 0;
        char line[512];
        if (columns_ > 0) {
            const std::string bar = BarLine(what, bytes, percent, rate, columns_);
            // A pending text line is ended first; then '\r' returns to column 0 so the new bar
            // overwrites the old one.
            if (!atLineStart_) std::fputc('\n', out_);
            atLineStart_ = true;
            std::fputc('\r', out_);
            std::fputs(bar.c_str(), out_);
            bar_ = true;
            // The final report leaves its bar on screen and moves to a new line.
            if (last) endBar();
        } else {
            // A line each tenth: a log stays short.
            if (percent / 10 == lastTenth_ && !last) return;
            lastTenth_ = percent / 10;
            std::snprintf(line, sizeof line, "%s %d%% %llu bytes %.1f KiB/s\n", what, percent,
                          static_cast<unsigned long long>(bytes), rate);
            if (!atLineStart_) std::fputc('\n', out_);
            std::fputs(line, out_);
            atLineStart_ = true;
            // Back to -1 after a phase's last line, so the next phase (read, verify) prints its
            // first tenth again.
            if (last) lastTenth_ = -1;
        }
        std::fflush(out_);
    }
    void endBar() {
        if (!bar_) return;
        std::fputc('\n', out_);
        bar_ = false;
        atLineStart_ = true;
    }

    std::FILE* out_;
    int columns_;
    bool bar_ = false;
    bool atLineStart_ = true;
    int lastTenth_ = -1;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
}  // namespace

namespace {
// Copies what the started program sends to the monitor's output, from the
// first byte after its start, until a stop (Ctrl+C) or the device goes.
void Monitor(TtyBootPort& port, const FlashRequest& request, std::FILE* out) {
    const std::string rate = std::to_string(request.monitorBaud);
    const std::string line = request.english
                                 ? "Monitoring " + request.device + " at " + rate + " bit/s; Ctrl+C ends.\n"
                                 : ForTerminal(G("监视 ")) + request.device + " " + rate + ForTerminal(G(" bit/s; Ctrl+C 结束.\n"));
    std::fputs(line.c_str(), out);
    std::fflush(out);
    port.clearStop();
    for (;;) {
        std::string bytes;
        const uint64_t waiting = port.unread();
        // Reads exactly the count unread() reports, with a zero wait, so the copy never holds up
        // the loop's stop checks.
        if (waiting > 0 && port.read(bytes, static_cast<size_t>(waiting), 0) == BootPort::Read::Done) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), request.monitorOut) != bytes.size()) return;  // a reader gone
            std::fflush(request.monitorOut);
            port.forgetReceived();
        }
        // Checked after each copy, so bytes that came in before the stop or the disconnect are
        // still written out.
        if (port.stopRequested() || !port.connected()) return;
        // Waits with a 200 ms limit before the next turn.
        port.waitForEvents(200);
    }
}
}  // namespace

std::string BarLine(const char* what, uint64_t bytes, int percent, double kibPerSecond, int columns) {
    // Kept below the terminal's width, so that the line never wraps and
    // "\r" always goes back to its start: the bar gives way first, then the
    // rate.
    char head[16], tail[64], rate[32];
    std::snprintf(head, sizeof head, "%-6s ", what);
    std::snprintf(tail, sizeof tail, " %3d%% %8llu bytes", percent, static_cast<unsigned long long>(bytes));
    std::snprintf(rate, sizeof rate, " %7.1f KiB/s", kibPerSecond);
    // One column stays free so the text never reaches the last column and cannot wrap.
    const int room = columns - 1;
    std::string rest = tail;
    // The rate is kept only when head, tail, rate, two brackets and a 10-column bar all fit; at 80
    // columns room is 79 and 7 + 20 + 14 + 2 + 10 = 53, so the rate stays.
    if (static_cast<int>(std::strlen(head) + rest.size() + std::strlen(rate)) + 2 + 10 <= room) rest += rate;
    // With the same 80 columns the bar is min(30, 79 - 41 - 2) = 30 wide, and 50 % fills 15 of it.
    const int barWidth = std::min(30, room - static_cast<int>(std::strlen(head) + rest.size()) - 2);
    std::string line = head;
    // Below 10 columns the bar is left out and only the text remains.
    if (barWidth >= 10) {
        const int filled = percent * barWidth / 100;
        line += "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(barWidth - filled), ' ') + "]";
    }
    line += rest;
    // For very narrow terminals; the max keeps a columns of 0 from giving a negative size.
    if (static_cast<int>(line.size()) > room) line.resize(static_cast<size_t>(std::max(room, 0)));
    return line;
}

bool EnvironmentIsEnglish(const char* lcAll, const char* lcMessages, const char* lang) {
    // The first variable that is set and non-empty decides: an empty LC_ALL with LANG starting zh
    // gives Chinese; when none is set, English.
    for (const char* v : {lcAll, lcMessages, lang})
        if (v && *v) return std::strncmp(v, "zh", 2) != 0;
    return true;
}

int RunFlash(const FlashRequest& request, int stopFd, std::FILE* out, int columns) {
    using Op = IspOptions::Operation;
    if (request.operation == Op::Flash) {
        // Only whether the file opens is tested here; a file that cannot be opened is a bad
        // argument and the port is never opened.
        try {
            ReadOnlyFile check(request.hexFile);
        } catch (const FileError& e) {
            std::fprintf(out, "velto: %s\n", e.what());
            return kFlashBadArguments;
        }
    }
    std::vector<ResetStep> resetSteps;
    if (!request.resetSequence.empty()) {
        std::string why;
        // An empty sequence leaves resetSteps empty; a malformed one stops the run before the port
        // is opened.
        if (!ParseResetSequence(request.resetSequence, resetSteps, why)) {
            std::fprintf(out, "velto: --reset: %s\n", why.c_str());
            return kFlashBadArguments;
        }
    }
    std::unique_ptr<TtyBootPort> port;
    try {
        // The port opens at IspRun::kLowBaudIndex; a failure to open counts as a failed run, not a
        // bad argument.
        port = std::make_unique<TtyBootPort>(request.device, IspRun::kLowBaudIndex, stopFd);
    } catch (const std::exception& e) {
        std::fprintf(out, "velto: %s\n", e.what());
        return kFlashFailed;
    }
    StderrConsole console(out, columns);
    IspRun run(*port, console);
    IspOptions options;
    options.path = request.hexFile;
    options.shownName = QToGbk(QString::fromLocal8Bit(request.hexFile.c_str()));
    options.middleBaud = !request.slow;
    options.english = request.english;
    options.verify = request.verify;
    options.go = request.go;
    options.commandLine = true;
    // Seconds to milliseconds with a floor of 1 s: 5 gives 5000, while 0 or a negative value gives
    // 1000.
    options.answerLimitMs = static_cast<uint32_t>(std::max(1, request.timeoutS)) * 1000;
    options.operation = request.operation;
    options.binary = request.binary;
    options.address = request.address;
    options.length = request.length;
    options.goAddress = request.goAddress;
    options.baud = request.baud;
    options.resetSteps = resetSteps;
    options.syncTries = request.retries;
    // Zero whenever there is no monitor output, whatever monitorBaud holds.
    options.monitorBaud = request.monitorOut ? request.monitorBaud : 0;
    const IspResult result = run.run(options);
    // Ends any bar before the result lines below are printed.
    console.finish();
    switch (result.end) {
        case IspEnd::Running:
            // A started program is monitored only when monitorOut was given; the status is
            // kFlashOk either way.
            if (request.monitorOut) Monitor(*port, request, out);
            return kFlashOk;
        case IspEnd::Written: return kFlashOk;
        case IspEnd::Done:
            if (request.operation == Op::Read) {
                try {
                    // What was read reaches readFile only on a Done end; a failed write turns the
                    // run into kFlashFailed.
                    ReplaceFile(request.readFile, result.data);
                } catch (const FileError& e) {
                    std::fprintf(out, "velto: %s\n", e.what());
                    return kFlashFailed;
                }
                const std::string n = std::to_string(result.data.size());
                const std::string line = request.english ? n + " bytes read into " + request.readFile
                                                         : ForTerminal(G("已读取 ")) + n + ForTerminal(G(" 字节到 ")) +
                                                               request.readFile;
                std::fprintf(out, "%s\n", line.c_str());
            }
            return kFlashOk;
        case IspEnd::NoFile: std::fprintf(out, "velto: %s: cannot be read\n", request.hexFile.c_str()); break;
        case IspEnd::PortFault:
            std::fputs(ForTerminal(IspString(IspText::PortFault, request.english, true)).c_str(), out);
            std::fprintf(out, "\n%s%s\n", request.english ? "Reason: " : ForTerminal(G("原因: ")).c_str(),
                         result.reason.c_str());
            break;
        // Every other end, NoFile and PortFault included, falls through to kFlashFailed.
        default: break;
    }
    return kFlashFailed;
}
