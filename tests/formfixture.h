// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window on fake platform services, with the global state reset.
#include <gtest/gtest.h>

#include <QFile>
#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/commainform.h"
#include "isp/programmer.h"
#include "rx/capture.h"
#include "rx/receiver.h"
#include "tx/filesender.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "help/newsroom.h"
#include "settings/settingsroom.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "tx/terminal.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "tests/fakes/fakes.h"
#include "ui/panels.h"
#include "ui/receiveview.h"
#include "ui/sendbox.h"
#include "tests/support/find.h"

struct FormFixture : ::testing::Test {
    FakePlatform fake;
    std::unique_ptr<TForm1> form;

    // Tests that need another start-up language set fake.system.langId and
    // call create() themselves.
    virtual bool createInSetUp() const { return true; }
    // The start-up's delayed step (the news fetch and the refresh of the
    // port list, which applies the link and so ends automatic sending and
    // long runs) stays off for tests that send: on a slow machine it would
    // come in the middle of one.
    virtual bool withStartUpStep() const { return true; }
    void SetUp() override {
        ResetGlobals();
        if (createInSetUp()) create();
    }
    void create() {
        form = std::make_unique<TForm1>(fake.platform());
        if (!withStartUpStep()) Find<QTimer>(*form, "getNEWSTimer")->stop();
        form->show();
    }
    void TearDown() override { form.reset(); }
    // The program closed and started again on the same folder.
    void restart() {
        fake.serial.close();
        form.reset();
        ResetGlobals();
        create();
        Find<QTimer>(*form, "getNEWSTimer")->stop();
    }

    std::string memoText() const { return QToGbk(Find<ReceiveView>(*form, "Memo")->plainText()); }
    // Expected window text: CR LF written into the window reads back as '\n'.
    static std::string asShown(std::string gbk) {
        std::string out;
        for (size_t i = 0; i < gbk.size(); ++i) {
            if (gbk[i] == '\r' && i + 1 < gbk.size() && gbk[i + 1] == '\n') continue;
            out += gbk[i];
        }
        return out;
    }
    static bool endsWith(const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
    // velto-extra.ini in the program's folder, written before a start.
    std::string extraPath() const { return fake.system.folder + "/velto-extra.ini"; }
    void writeExtra(const std::string& bytes) const {
        QFile f(QString::fromStdString(extraPath()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    void openPort() {
        Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("COM3");
        Find<QPushButton>(*form, "Button_Open")->click();
        ASSERT_TRUE(fake.serial.connected());
    }
};
