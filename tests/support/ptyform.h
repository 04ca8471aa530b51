// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real serial layer on a port map that names one pseudo-terminal COM7,
// and the main window built on it (fakes for dialogs and the system).
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>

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
#include "app/realplatform.h"
#include "link/linuxportsystem.h"
#include "link/qtserialcomponent.h"
#include "link/ttydevices.h"
#include "tests/fakes/fakes.h"
#include "tests/support/find.h"
#include "tests/support/waitfor.h"

#include <poll.h>
#include <unistd.h>

struct PtyForm {
    QTemporaryDir dir;
    std::string mapFile;
    std::unique_ptr<QtSerialComponent> serial;
    std::unique_ptr<LinuxPortSystem> ports;
    RealClock clock;
    // Set before makeForm(): the window's clock is this fake one, so that a
    // test makes the pauses between bytes instead of waiting for them.
    FakeClock* fakeClock = nullptr;
    FakeDialogs dialogs;
    FakeSystemInfo system;
    std::unique_ptr<TForm1> form;

    // The serial layer on a port map in `dir` that makes `slave` COM7.
    void mapCom7(const std::string& slave) {
        mapFile = PortMapFilePath(dir.path().toStdString());
        std::ofstream(mapFile) << "; test ports\nCOM7=" << slave << "\n";
        serial = std::make_unique<QtSerialComponent>(mapFile);
        ports = std::make_unique<LinuxPortSystem>(mapFile, serial.get());
    }
    // The window on that layer, shown, with COM7 chosen.
    void makeForm() {
        Platform p;
        p.serial = serial.get();
        p.dialogs = &dialogs;
        p.clock = fakeClock ? static_cast<Clock*>(fakeClock) : &clock;
        p.system = &system;
        p.ports = ports.get();
        form = std::make_unique<TForm1>(p);
        form->show();
        Find<QComboBox>(*form, "ComComboBox1")->setCurrentText("COM7");
    }
    // The window goes before the layer it uses.
    void release() {
        form.reset();
        ports.reset();
        serial.reset();
    }
};

// What the device on a pseudo-terminal's far end reads (at least n bytes,
// or what came within 20 s), while the window's event loop runs.
inline std::string ReadFarEnd(int master, size_t n) {
    std::string out;
    waitFor([&] {
        pollfd p{master, POLLIN, 0};
        char buf[4096];
        while (::poll(&p, 1, 0) > 0) {
            const ssize_t got = ::read(master, buf, sizeof buf);
            if (got <= 0) break;
            out.append(buf, static_cast<size_t>(got));
        }
        return out.size() >= n;
    }, 20000);
    return out;
}
