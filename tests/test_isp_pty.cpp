// SPDX-License-Identifier: GPL-3.0-or-later
// The flash programmer end to end: the real serial layer on a
// pseudo-terminal whose far end plays the chip's bootloader.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>

#include "app/commainform.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "app/realplatform.h"
#include "isp/bootproto.h"
#include "link/linuxportsystem.h"
#include "link/qtserialcomponent.h"
#include "link/ttydevices.h"
#include "tests/fakes/fakes.h"
#include "tests/support/bootdrivers.h"
#include "tests/support/hexfile.h"
#include "tests/support/ptyform.h"
#include "ui/receiveview.h"
#include "tests/support/find.h"

namespace {

struct IspPty : ::testing::Test, PtyForm {
    std::unique_ptr<PtyBootSim> chip;

    // Order matters here. Globals are reset, and COM7 is pointed at the pty's slave, before
    // makeForm() so that the new form sees that port. The HEX file is written last and its path is
    // put in Edit2, where the later click expects it.
    void start(BootSimOptions options, const std::string& image) {
        ResetGlobals();
        chip = std::make_unique<PtyBootSim>(options);
        // An empty slave name means no pseudo-terminal was opened, so the rest of the case would
        // have nothing to talk to.
        ASSERT_FALSE(chip->slave().empty());
        mapCom7(chip->slave());
        makeForm();
        Find<QTimer>(*form, "getNEWSTimer")->stop();  // its port-list refresh would ask the run to end
        const QString path = dir.filePath("app.hex");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // IntelHex turns the raw image into HEX text. It is written with an explicit size, so
        // bytes the image contains are written as they are.
        const std::string hex = IntelHex(image);
        f.write(hex.data(), static_cast<qint64>(hex.size()));
        f.close();
        Find<QLineEdit>(*form, "Edit2")->setText(path);
    }
    // release() comes before the chip is destroyed, so the form lets go of its end of the pty
    // first.
    void TearDown() override {
        release();
        chip.reset();
    }
    // The receive view's text is converted to GBK so it can be compared with the GBK-encoded
    // expected messages below.
    std::string shown() const { return QToGbk(Find<ReceiveView>(*form, "Memo")->plainText()); }
    // Byte i is (i*31+7) mod 256: 0x07, 0x26, 0x45, and so on. A byte landing at the wrong address
    // therefore shows up in the flash comparison.
    static std::string Image(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + 7) & 0xFF);
        return s;
    }
};

TEST_F(IspPty, ProgramsStandardAndExtendedEraseChips) {
    // Standard chips erase with 43 and have a size word. Extended-only chips erase with 44 and
    // have no size word. Each pass builds its own chip and form and ends with TearDown().
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended erase" : "standard erase");
        BootSimOptions o;
        o.extendedEraseOnly = extended;
        o.noFlashSizeWord = extended;
        const std::string image = Image(257);
        start(o, image);
        // Set before the run so the end of the test can check that the run put this setting back.
        Find<QCheckBox>(*form, "timeoutCRLF")->setChecked(true);
        const int userBaud = serial->baudIndex();
        // The click performs the whole run before returning. stop() then halts the simulator so
        // its recorded state can be read.
        Find<QPushButton>(*form, "isp255_stm32")->click();
        chip->stop();

        // gtest evaluates the streamed message only when the expectation fails, that is, when
        // messages is non-empty.
        EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
        const std::string text = shown();
        EXPECT_NE(text.find(QToGbk(QString::fromUtf8("用户程序已运行!"))), std::string::npos) << text;
        EXPECT_EQ(text.find("error"), std::string::npos) << "even parity is no error on a pty: " << text;
        const BootSim& sim = chip->sim();
        ASSERT_TRUE(sim.started());
        EXPECT_EQ(sim.goAddress(), 0x08000000u);
        const std::vector<std::string> t = sim.frameTexts();
        // Five common frames open every run: sync, 01, 02, 11 and the size-word address. A
        // standard chip adds the count 03 FC, 43 and the global erase FF 00, giving 8. An extended
        // chip has no count frame and shows 43, then 44 with FF FF 00, then the first 31, giving
        // 9. min() guards against a shorter list.
        std::vector<std::string> head(t.begin(), t.begin() + std::min<size_t>(t.size(), extended ? 9 : 8));
        std::vector<std::string> expectedHead = {"7F", "01 FE", "02 FD", "11 EE", "1F FF F7 E0 F7"};
        if (extended) expectedHead.insert(expectedHead.end(), {"43 BC", "44 BB", "FF FF 00", "31 CE"});
        else expectedHead.insert(expectedHead.end(), {"03 FC", "43 BC", "FF 00"});
        EXPECT_EQ(head, expectedHead);
        // 257 bytes round up to 512, which is two 256-byte write commands.
        EXPECT_EQ(std::count(t.begin(), t.end(), "31 CE"), 2) << "257 bytes are two blocks";
        // Go goes to 0x08000000. The final 08 is the XOR of the four address bytes.
        EXPECT_EQ(t.back(), "08 00 00 00 08");
        const std::vector<uint8_t>& flash = sim.flash();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin(),
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
        // Everything past the image, including the padding of the second block, holds 0xFF.
        EXPECT_TRUE(std::all_of(flash.begin() + 257, flash.end(), [](uint8_t b) { return b == 0xFF; }));
        // Put back: closed, the user's rate, no parity, time stamps on.
        EXPECT_FALSE(serial->connected());
        EXPECT_EQ(serial->baudIndex(), userBaud);
        EXPECT_EQ(serial->parity(), 0);
        EXPECT_TRUE(Find<QCheckBox>(*form, "timeoutCRLF")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox1")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(*form, "CheckBox2")->isChecked());
        // Called inside the loop so the second pass gets a fresh chip and form. gtest calls it
        // once more after the body.
        TearDown();
    }
}

TEST_F(IspPty, TheAdapterPulledOutDuringTheErase) {
    BootSimOptions o;
    // A 5 s erase leaves a wide window in which to pull the adapter.
    o.eraseMs = 5000;
    start(o, Image(1000));
    QTimer pull;
    pull.setInterval(10);
    // Runs every 10 ms. Once the simulator has taken an erase, it stops the simulator and hangs up
    // the pty, as a removed adapter would. The timer can only fire while the click's run lets the
    // event loop turn.
    QObject::connect(&pull, &QTimer::timeout, [&] {
        if (chip->erasesTaken() == 0) return;
        pull.stop();
        chip->stop();
        chip->hangUp();
    });
    pull.start();
    Find<QPushButton>(*form, "isp255_stm32")->click();
    ASSERT_EQ(dialogs.messages.size(), 1u) << shown();
    // rfind(..., 0) == 0 is a prefix test: the message begins with the port-fault text, and a
    // reason may follow.
    EXPECT_EQ(dialogs.messages[0].rfind(IspString(IspText::PortFault, false), 0), 0u);
    EXPECT_FALSE(serial->connected());
    // The erase never completed, so Go was never sent.
    EXPECT_FALSE(chip->sim().started());
    // The run's end re-enables both buttons even when it ended on a fault.
    EXPECT_TRUE(Find<QPushButton>(*form, "isp255_stm32")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*form, "Button_Open")->isEnabled());
}

}  // namespace
