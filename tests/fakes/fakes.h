// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fakes of the platform services: scriptable, and recording what was done.
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "app/platform.h"
#include "decode/decodesettings.h"

class FakeSerialComponent : public SerialComponent {
    Q_OBJECT
public:
    std::vector<std::string> ports = {"COM1", "COM3"};
    bool failOpen = false;
    SerialError::Kind openErrorKind = SerialError::InUse;
    std::set<int> refusedRates;  // bit rates the "driver" refuses
    bool failDtr = false, failRts = false, failWrite = false;
    bool cts = false, dsr = false, rlsd = false;
    std::string input;    // bytes waiting to be read
    std::string written;  // everything written
    std::vector<size_t> writeSizes;  // bytes of each write, in order
    std::function<void()> onWrite;   // runs after each write
    std::vector<std::string> log;  // "open COM3", "DTR=1", "close", ...

    void open() override;
    void close() override;
    bool connected() const override { return open_; }
    void setDTR(bool on) override;
    void setRTS(bool on) override;
    std::string read(int count) override;
    void write(const std::string& bytes) override;
    std::vector<std::string> listPorts() const override { return ports; }

    // Scripted events.
    void arrive(const std::string& bytes);
    void setLines(bool cts, bool dsr, bool rlsd);
    void fill80Percent();
    void loseDevice();

protected:
    void reconfigure() override;

private:
    // A line change: refused ones close the port and throw, as a driver would.
    void driveLine(const std::string& line, bool refused, bool on);
    bool open_ = false;
};

class FakeClock : public Clock {
public:
    // Read by a serial reader's thread too.
    std::atomic<uint32_t> tick{100000};
    LocalTime time{9, 5, 3, 47};
    uint32_t tickCount() override { return tick; }
    LocalTime localTime() override { return time; }
    void advance(uint32_t ms);
    // Pauses pass at once, moving the tick (long waits in no wall time).
    bool instantPauses = false;
    bool jumpPause(uint32_t ms) override {
        if (instantPauses) tick += ms;
        return instantPauses;
    }
};

class FakeDialogs : public Dialogs {
public:
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, std::string>> queries;  // title, prompt asked
    std::deque<std::pair<bool, std::string>> inputAnswers;     // confirmed, text
    QFont fontPreset;  // what the font dialog was opened with
    QFont fontAnswer;
    QColor fontColourAnswer;
    bool fontAnswerSet = false;
    std::deque<std::pair<bool, QColor>> colourAnswers;
    std::function<bool(SerialSettings&)> setupAnswer;
    int setupShown = 0;
    std::deque<QString> openAnswers;  // a file name, or "" for Cancel
    int openShown = 0;

    std::function<void(const std::string&)> onMessage;  // runs while the box "is shown"
    void message(const std::string& text) override {
        messages.push_back(text);
        if (onMessage) onMessage(text);
    }
    bool inputQuery(const std::string& title, const std::string& prompt, std::string& value) override;
    void chooseFont(QFont& font, QColor& color) override;
    bool chooseColor(QColor& color) override;
    bool serialSetup(SerialSettings& settings, const std::vector<std::string>& ports) override;
    // The decoding dialog's answer: changes the preset and confirms, or not.
    std::function<bool(DecodeSettings&)> decodeAnswer;
    int decodeShown = 0;
    bool decodeSetup(DecodeSettings& settings, bool) override {
        ++decodeShown;
        return decodeAnswer && decodeAnswer(settings);
    }
    bool openFile(QString& path) override;
    std::deque<QString> saveAnswers;  // a file name, or "" for Cancel
    std::vector<QString> saveOffered;  // the names the dialog was opened with
    bool saveFile(QString& path) override {
        saveOffered.push_back(path);
        if (saveAnswers.empty() || saveAnswers.front().isEmpty()) {
            if (!saveAnswers.empty()) saveAnswers.pop_front();
            return false;
        }
        path = saveAnswers.front();
        saveAnswers.pop_front();
        return true;
    }
};

class FakeSystemInfo : public SystemInfo {
public:
    // A fresh folder per instance: settings and saved files of one test
    // never reach another.
    QTemporaryDir tempFolder;
    std::string folder = tempFolder.path().toStdString();
    bool writable = true;
    std::map<std::string, std::string> env;
    int langId = 2052;
    std::string exeFolder() override { return folder; }
    bool folderWritable(const std::string&) override { return writable; }
    std::string environment(const char* name) override {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    }
    int defaultLangId() override { return langId; }
};

class FakePortSystem : public PortSystem {
    Q_OBJECT
public:
    std::map<std::string, ProbeResult> present = {{"COM1", ProbeResult::Opened}, {"COM3", ProbeResult::Opened}};
    std::vector<std::string> friendly;
    std::vector<std::string> registered = {"COM1", "COM3"};
    int refreshes = 0;
    void beginRefresh() override { ++refreshes; }
    ProbeResult probe(const std::string& name) override {
        auto it = present.find(name);
        return it == present.end() ? ProbeResult::Absent : it->second;
    }
    std::vector<std::string> friendlyNames() override { return friendly; }
    std::vector<std::string> registeredPorts() override { return registered; }
    void arrive() { emit serialDeviceArrived(); }
};

// A platform made of fakes, owned together.
class FakeBrowser : public Browser {
public:
    std::vector<std::string> opened;
    void openUrl(const std::string& address) override { opened.push_back(address); }
};

struct FakePlatform {
    FakeSerialComponent serial;
    FakeDialogs dialogs;
    FakeClock clock;
    FakeSystemInfo system;
    FakePortSystem ports;
    FakeBrowser browser;
    std::string newsAddress = "http://127.0.0.1:9/";  // nothing listens: the fetch fails quietly
    Platform platform() {
        Platform p;
        p.serial = &serial;
        p.dialogs = &dialogs;
        p.clock = &clock;
        p.system = &system;
        p.ports = &ports;
        p.browser = &browser;
        p.newsAddress = newsAddress;
        return p;
    }
};
