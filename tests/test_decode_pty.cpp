// SPDX-License-Identifier: GPL-3.0-or-later
// Frame decoding end to end: a Modbus master's request typed into the send
// box, the device's answer on the far end of a pseudo-terminal, the two
// lines and the response time on the window's clock.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "app/globals.h"
#include "base/gbk.h"
#include "decode/decoderoom.h"
#include "decode/modbus.h"
#include "tests/support/find.h"
#include "tests/support/pty.h"
#include "tests/support/ptyform.h"
#include "tests/support/waitfor.h"
#include "ui/receiveview.h"

namespace {
struct DecodePty : ::testing::Test, PtyForm {
    Pty pty;
    FakeClock fake;
    void SetUp() override {
        ResetGlobals();
        ASSERT_FALSE(pty.slave.empty());
        mapCom7(pty.slave);
        fakeClock = &fake;
        makeForm();
        Find<QTimer>(*form, "getNEWSTimer")->stop();
    }
    void TearDown() override { release(); }
    std::string shown() const { return Find<ReceiveView>(*form, "Memo")->plainText().toStdString(); }
};
}  // namespace

TEST_F(DecodePty, AModbusRequestFromTheSendBoxAndTheDevicesAnswerShowTheirLinesAndTheResponseTime) {
    IsEnglish = true;
    dialogs.decodeAnswer = [](DecodeSettings& s) {
        s.mode = DecodeSettings::ModbusRtu;
        return true;
    };
    Find<QAction>(*form, "DecodeSettings")->trigger();
    Find<QPushButton>(*form, "Button_Open")->click();
    ASSERT_TRUE(serial->connected());
    Find<QComboBox>(*form, "verifyBox")->setCurrentIndex(1);  // ModbusCRC16
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(true);    // HEX send
    Find<QCheckBox>(*form, "NewLine_CB")->setChecked(false);
    form->sendPanel().setSendBoxText("11 03 00 6B 00 03");
    Find<QPushButton>(*form, "Button_Send")->click();
    EXPECT_EQ(ReadFarEnd(pty.master, 8), std::string("\x11\x03\x00\x6B\x00\x03\x76\x87", 8));

    // The device answers 12 ms later on the window's clock, in two writes.
    fake.advance(12);
    std::string answer("\x11\x03\x06\x02\x2B\x00\x00\x00\x64", 9);
    const uint16_t crc = ModbusCrc(answer);
    answer += static_cast<char>(crc & 0xFF);
    answer += static_cast<char>(crc >> 8);
    pty.writeAll(answer.substr(0, 5));
    pty.writeAll(answer.substr(5));
    ASSERT_TRUE(waitFor([&] { return form->receiveLog().rawLog() == answer; }, 10000));
    fake.advance(100);  // the line falls silent
    const std::string request = "Modbus RTU addr=17 fn=3 Read Holding Registers start=107 count=3 crc=ok\n";
    const std::string response =
        "Modbus RTU addr=17 fn=3 Read Holding Registers bytes=6 values=555,0,100 crc=ok time=12ms\n";
    ASSERT_TRUE(waitFor([&] { return shown().find(response) != std::string::npos; }, 10000)) << shown();
    const size_t at = shown().find(request);
    ASSERT_NE(at, std::string::npos) << shown();
    EXPECT_LT(at, shown().find(response));
    EXPECT_EQ(form->decoding().goodCount(), 2u);
    EXPECT_EQ(form->decoding().badCount(), 0u);
    EXPECT_EQ(form->receiveLog().rawLog(), answer) << "the lines are not received bytes";
}
