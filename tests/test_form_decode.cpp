// SPDX-License-Identifier: GPL-3.0-or-later
// Frame decoding in the window, on fakes: the settings chosen and kept,
// the lines under the frames each way, the counts, and the bytes kept as
// they came.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include "decode/decoderoom.h"
#include "decode/modbus.h"
#include "tests/formfixture.h"
#include "tests/support/find.h"
#include "tests/support/waitfor.h"

namespace {
std::string ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

struct Decode : FormFixture {
    bool createInSetUp() const override { return false; }
    bool withStartUpStep() const override { return false; }
    void startWith(const std::string& extra) {
        if (!extra.empty()) writeExtra(extra);
        create();
        Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(false);
    }
    // The dialog answered with these settings.
    void choose(const char* decode, const char* framing, const char* check) {
        fake.dialogs.decodeAnswer = [=](DecodeSettings& s) {
            std::vector<std::string> problems;
            const std::map<std::string, std::string> v = {
                {"Decode", decode}, {"Framing", framing}, {"FrameCheck", check}, {"DecodeOn", s.on ? "Y" : "N"}};
            s = ReadDecodeSettings([&](const std::string& k) { return v.at(k); }, problems);
            return problems.empty();
        };
        Find<QAction>(*form, "DecodeSettings")->trigger();
    }
    QString status() const { return Find<StatusPanels>(*form, "StatusBar1")->panelText(5); }
    bool arrived(const std::string& bytes, const std::string& shownEnd) {
        fake.serial.arrive(bytes);
        return waitFor([&] { return endsWith(memoText(), shownEnd); }, 5000);
    }
};
}  // namespace

TEST_F(Decode, ChosenFramesAreDescribedUnderThemCountedAndKept) {
    startWith("");
    EXPECT_FALSE(Find<QAction>(*form, "DecodeOn")->isEnabled()) << "nothing to show yet";
    choose("Frames", "Delimiter,0A", "XOR,1");
    EXPECT_EQ(fake.dialogs.decodeShown, 1);
    EXPECT_TRUE(Find<QAction>(*form, "DecodeOn")->isChecked()) << "choosing a decoder shows it";
    EXPECT_EQ(ReadAll(extraPath()), "Decode=Frames\r\nFraming=Delimiter,0A\r\nFrameCheck=XOR,1\r\nDecodeOn=Y\r\n");
    openPort();
    // "AB" XOR is 03: the first frame's code holds, the second's does not.
    ASSERT_TRUE(arrived("AB\x03\n", "AB\x03\n\n\xD6\xA1 4 \xD7\xD6\xBD\xDA check=ok\n"));
    ASSERT_TRUE(arrived("AB\x04\n", "AB\x04\n\n\xD6\xA1 4 \xD7\xD6\xBD\xDA check=BAD\n"));
    EXPECT_TRUE(waitFor([&] { return status() == QString::fromUtf8("帧: 好 1 坏 1"); }, 2000));
    // The lines are the window's: the bytes are kept as they came.
    EXPECT_EQ(form->receiveLog().rawLog(), "AB\x03\nAB\x04\n");
    EXPECT_EQ(form->receiveLog().count(), 8);

    // Off: frames pass without lines, the count leaves the bar, the choice is kept.
    Find<QAction>(*form, "DecodeOn")->trigger();
    ASSERT_TRUE(arrived("AB\x03\n", "AB\x04\n\n\xD6\xA1 4 \xD7\xD6\xBD\xDA check=BAD\nAB\x03\n"));
    EXPECT_TRUE(waitFor([&] { return status().isEmpty(); }, 2000));
    EXPECT_EQ(ReadAll(extraPath()), "Decode=Frames\r\nFraming=Delimiter,0A\r\nFrameCheck=XOR,1\r\nDecodeOn=N\r\n");
    restart();
    EXPECT_TRUE(Find<QAction>(*form, "DecodeOn")->isEnabled());
    EXPECT_FALSE(Find<QAction>(*form, "DecodeOn")->isChecked());
    EXPECT_EQ(FramingText(form->decoding().settings().framing), "Delimiter,0A");
}

TEST_F(Decode, BadStoredValuesAreNamedAndDecodingIsOff) {
    startWith("Decode=Modbus\r\nFraming=Length,1\r\nDecodeOn=Y\r\n");
    const std::string shown = memoText();
    EXPECT_NE(shown.find("velto-extra.ini: Decode=Modbus: Off, ModbusRTU, ModbusASCII or Frames"), std::string::npos);
    EXPECT_NE(shown.find("velto-extra.ini: Framing=Length,1: Framing is Gap, Delimiter,HEX"),
              std::string::npos);
    EXPECT_FALSE(Find<QAction>(*form, "DecodeOn")->isChecked());
    EXPECT_FALSE(form->decoding().showing());
    // A cancelled dialog changes nothing.
    fake.dialogs.decodeAnswer = [](DecodeSettings&) { return false; };
    Find<QAction>(*form, "DecodeSettings")->trigger();
    EXPECT_FALSE(form->decoding().showing());
}

TEST_F(Decode, APauseEndsAFrameOnTheWindowsClockAndASentFrameFollowsItsEcho) {
    startWith("");
    Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(true);
    Find<QLineEdit>(*form, "timeoutText")->setText("50");
    Find<QCheckBox>(*form, "CheckBox5")->setChecked(true);  // HEX display
    choose("ModbusRTU", "Gap", "None");
    openPort();
    Find<QComboBox>(*form, "verifyBox")->setCurrentIndex(1);  // ModbusCRC16
    Find<QCheckBox>(*form, "CheckBox4")->setChecked(true);    // HEX send
    Find<QCheckBox>(*form, "NewLine_CB")->setChecked(false);
    form->sendPanel().setSendBoxText("11 03 00 6B 00 03");
    Find<QPushButton>(*form, "Button_Send")->click();
    // After the echo "□" (A1 F5), not before it.
    EXPECT_TRUE(waitFor([&] {
        return endsWith(memoText(), "76 87 \xA1\xF5\n" + std::string("Modbus RTU addr=17 fn=3 \xB6\xC1\xB1\xA3\xB3\xD6\xBC\xC4\xB4\xE6\xC6\xF7 start=107 count=3 crc=ok\n"));
    }, 5000)) << memoText();
    // The answer waits for the silent interval, on the window's clock.
    fake.clock.advance(12);
    std::string answer("\x11\x03\x06\x02\x2B\x00\x00\x00\x64", 9);
    const uint16_t crc = ModbusCrc(answer);
    answer += static_cast<char>(crc & 0xFF);
    answer += static_cast<char>(crc >> 8);
    fake.serial.arrive(answer);
    ASSERT_TRUE(waitFor([&] { return form->receiveLog().rawLog() == answer; }, 5000));
    waitFor([] { return false; }, 30);
    EXPECT_EQ(memoText().find("values="), std::string::npos) << "no line before the line falls silent";
    // The next byte after the pause: the answer's line comes before it.
    fake.clock.advance(100);  // past any rate's silent interval
    fake.serial.arrive("\x05");
    EXPECT_TRUE(waitFor([&] { return memoText().find("\xA1\xF4" "05 ") != std::string::npos; }, 5000)) << memoText();
    const size_t line = memoText().find("values=555,0,100 crc=ok time=12ms\n");
    ASSERT_NE(line, std::string::npos) << memoText();
    EXPECT_LT(line, memoText().find("\xA1\xF4" "05 "));
    EXPECT_TRUE(waitFor([&] { return status() == QString::fromUtf8("帧: 好 2 坏 0"); }, 2000));
}

#include "ui/decodedialog.h"

// The dialog's fields give the stored forms; a framing that is none keeps
// it open with the reason, and only generic frames need one.
TEST(DecodeDialogFields, GiveTheSettingsOrSayWhyNot) {
    DecodeSettings start;
    const struct {
        int mode, framing;
        const char* args;
        int check, first;
        bool ok;
        const char* framingText;  // the framing kept, or the reason's start
    } cases[] = {
        {DecodeSettings::Frames, FramingRule::Delimiter, "0D 0A", 1, 3, true, "Delimiter,0D 0A"},
        {DecodeSettings::Frames, FramingRule::Length, "2,1,LE,-1", 0, 1, true, "Length,2,1,LE,-1"},
        {DecodeSettings::Frames, FramingRule::Slip, "ignored", 6, 1, true, "SLIP"},
        {DecodeSettings::Frames, FramingRule::Delimiter, "", 0, 1, false, "Delimiter needs HEX bytes"},
        {DecodeSettings::Frames, FramingRule::Length, "2,3,BE,0", 0, 1, false, "Length is Length,OFFSET"},
        {DecodeSettings::ModbusRtu, FramingRule::Length, "nonsense", 0, 1, true, "Gap"},
    };
    for (const auto& c : cases) {
        DecodeDialog d(start, true);
        d.mode->setCurrentIndex(c.mode);
        d.framing->setCurrentIndex(c.framing);
        d.framingArgs->setText(QString::fromUtf8(c.args));
        d.check->setCurrentIndex(c.check);
        d.checkFirst->setValue(c.first);
        DecodeSettings out;
        std::string why;
        ASSERT_EQ(d.settings(out, why), c.ok) << c.args;
        if (!c.ok) {
            EXPECT_EQ(why.rfind(c.framingText, 0), 0u) << why;
            d.accept();  // OK pressed: stays open, says why
            EXPECT_EQ(d.result(), 0);
            EXPECT_EQ(d.problem->text().toStdString(), why);
            continue;
        }
        EXPECT_EQ(out.mode, c.mode);
        EXPECT_EQ(FramingText(out.framing), c.framingText);
        EXPECT_EQ(out.check.check, c.check);
        EXPECT_EQ(out.check.first, c.first);
    }
    // The fields show what is kept.
    DecodeSettings kept;
    std::string why;
    kept.mode = DecodeSettings::Frames;
    ASSERT_TRUE(ParseFraming("Length,4,2,BE,6", kept.framing, why));
    DecodeDialog d(kept, false);
    EXPECT_EQ(d.framing->currentIndex(), FramingRule::Length);
    EXPECT_EQ(d.framingArgs->text(), QStringLiteral("4,2,BE,6"));
}
