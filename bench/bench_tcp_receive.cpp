// SPDX-License-Identifier: GPL-3.0-or-later
// Receive throughput over TCP: a local peer sends 50 MB as fast as it can to
// the window's TCP client; the bytes go through displayCOMdata into the
// visible receive window. Prints MB/s for text and hex display.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <thread>

#include "app/commainform.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "rx/receiver.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "tx/terminal.h"
#include "app/globals.h"
#include "tests/fakes/fakes.h"
#include "tests/support/find.h"

namespace {
constexpr size_t kTotal = 50u << 20;

double runOnce(bool hex) {
    ResetGlobals();
    // The peer: a plain blocking socket in its own thread.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread peer([listener] {
        int c = ::accept(listener, nullptr, nullptr);
        std::string block(65536, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = "0123456789ABCDEFGHIJ klmnop"[i % 27];
        for (size_t sent = 0; sent < kTotal;) {
            ssize_t n = ::write(c, block.data(), std::min(block.size(), kTotal - sent));
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::close(c);
    });

    FakePlatform fake;
    TForm1 form(fake.platform());
    Find<QTimer>(form, "getNEWSTimer")->stop();
    form.show();
    Find<QCheckBox>(form, "CheckBox5")->setChecked(hex);
    form.serialPanel().Label23Click();
    form.serialPanel().TCPClient1Click();
    Find<QLineEdit>(form, "remoteIP")->setText("127.0.0.1");
    Find<QLineEdit>(form, "remotePort")->setText(QString::number(ntohs(addr.sin_port)));
    QElapsedTimer t;
    t.start();
    form.networkPanel().ConnectClick();
    // RxTextLog is never trimmed: it tells how much has arrived.
    while (form.receiveLog().textLog().size() < kTotal && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double secs = t.nsecsElapsed() / 1e9;
    peer.join();
    ::close(listener);
    return form.receiveLog().textLog().size() / secs / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::printf("TCP receive, 50 MB into the window: text display %.1f MB/s, hex display %.1f MB/s\n",
                runOnce(false), runOnce(true));
    return 0;
}
