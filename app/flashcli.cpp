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
    std::string s = GbkToQ(gbk).toLocal8Bit().toStdString();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

class StderrConsole : public IspConsole {
public:
    StderrConsole(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
    void print(const std::string& text) override {
        endBar();
        std::fputs(ForTerminal(text).c_str(), out_);
        atLineStart_ = !text.empty() && text.back() == '\n';
        std::fflush(out_);
    }
    void started() override { start_ = std::chrono::steady_clock::now(); }
    void progress(bool last, uint64_t position, int percent) override {
        report("write", position + 256, last ? 100 : percent, last);
    }
    void verifying(uint64_t position, uint32_t length) override {
        if (position == 0) {
            start_ = std::chrono::steady_clock::now();
            return;
        }
        report("verify", position, static_cast<int>(position * 100 / std::max<uint32_t>(length, 1)), position >= length);
    }
    void sent(uint32_t) override {}
    void finish() {
        endBar();
        if (!atLineStart_) std::fputc('\n', out_);
        std::fflush(out_);
    }

private:
    void report(const char* what, uint64_t bytes, int percent, bool last) {
        percent = std::min(percent, 100);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double rate = s > 0 ? bytes / s / 1024 : 0;
        char line[160];
        if (terminal_) {
            const int filled = percent * 30 / 100;
            std::snprintf(line, sizeof line, "\r%-6s [%.*s%*s] %3d%% %8llu bytes %7.1f KiB/s", what, filled,
                          "##############################", 30 - filled, "", percent,
                          static_cast<unsigned long long>(bytes), rate);
            if (!atLineStart_) std::fputc('\n', out_);
            atLineStart_ = true;
            std::fputs(line, out_);
            bar_ = true;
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
    bool terminal_;
    bool bar_ = false;
    bool atLineStart_ = true;
    int lastTenth_ = -1;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
}  // namespace

bool EnvironmentIsEnglish(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* v : {lcAll, lcMessages, lang})
        if (v && *v) return std::strncmp(v, "zh", 2) != 0;
    return true;
}

int RunFlash(const FlashRequest& request, int stopFd, std::FILE* out, bool terminal) {
    try {
        ReadOnlyFile check(request.hexFile);
    } catch (const FileError& e) {
        std::fprintf(out, "velto: %s\n", e.what());
        return kFlashBadArguments;
    }
    std::unique_ptr<TtyBootPort> port;
    try {
        port = std::make_unique<TtyBootPort>(request.device, IspRun::kLowBaudIndex, stopFd);
    } catch (const std::exception& e) {
        std::fprintf(out, "velto: %s\n", e.what());
        return kFlashFailed;
    }
    StderrConsole console(out, terminal);
    IspRun run(*port, console);
    IspOptions options;
    options.path = request.hexFile;
    options.shownName = QToGbk(QString::fromLocal8Bit(request.hexFile.c_str()));
    options.middleBaud = !request.slow;
    options.english = request.english;
    options.verify = request.verify;
    options.go = request.go;
    const IspResult result = run.run(options);
    console.finish();
    switch (result.end) {
        case IspEnd::Running:
        case IspEnd::Written: return kFlashOk;
        case IspEnd::NoFile: std::fprintf(out, "velto: %s: cannot be read\n", request.hexFile.c_str()); break;
        case IspEnd::PortFault:
            std::fputs(ForTerminal(IspString(IspText::PortFault, request.english)).c_str(), out);
            std::fprintf(out, "\n%s%s\n", request.english ? "Reason: " : ForTerminal(G("原因: ")).c_str(),
                         result.reason.c_str());
            break;
        default: break;
    }
    return kFlashFailed;
}
