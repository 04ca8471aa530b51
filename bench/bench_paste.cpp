// SPDX-License-Identifier: GPL-3.0-or-later
// Pasting a large text into the send box: time until the window has taken
// the paste and painted, then until it has scrolled to the end and painted.
// Meant for a real X server: xvfb-run -s "-screen 0 1280x1024x24" bench_paste
//
// Cases: one line without blanks (the worst case for word wrap), one line of
// hex pairs with blanks, and ordinary 80-character lines as the reference;
// 1 MB and 4 MB each. Every case runs in a fresh process, stopped after 60 s.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/commainform.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "rx/receiver.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "tx/terminal.h"
#include "tests/fakes/fakes.h"
#include "ui/sendbox.h"
#include "tests/support/find.h"

namespace {
QString makeText(const char* kind, size_t bytes) {
    std::string s;
    s.reserve(bytes);
    if (std::strcmp(kind, "oneword") == 0) {
        while (s.size() < bytes) s += "0123456789ABCDEF";
    } else if (std::strcmp(kind, "hexline") == 0) {
        while (s.size() < bytes) s += "0A 1B 2C 3D ";
    } else {
        std::string line(79, 'x');
        line += '\n';
        while (s.size() < bytes) s += line;
    }
    s.resize(bytes);
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

int runOne(const char* kind, size_t mb) {
    FakePlatform fake;
    TForm1 form(fake.platform());
    Find<QTimer>(form, "getNEWSTimer")->stop();
    form.resize(1280, 1000);
    form.show();
    QApplication::processEvents();
    QApplication::clipboard()->setText(makeText(kind, mb << 20));
    QApplication::processEvents();
    Find<QPushButton>(form, "BitBtn5")->click();  // an empty send box
    Find<SendBox>(form, "Edit_Data")->setFocus();

    QElapsedTimer t;
    t.start();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
    QApplication::sendEvent(Find<SendBox>(form, "Edit_Data"), &paste);
    form.repaint();
    QApplication::processEvents();
    const double taken = t.nsecsElapsed() / 1e9;
    QScrollBar* sb = Find<SendBox>(form, "Edit_Data")->verticalScrollBar();
    sb->setValue(sb->maximum());
    form.repaint();
    QApplication::processEvents();
    const double scrolled = t.nsecsElapsed() / 1e9;
    const bool same = Find<SendBox>(form, "Edit_Data")->text() == makeText(kind, mb << 20);
    std::printf("%-8s %2zu MB  pasted and painted %7.3f s  at the end %7.3f s  text %s\n", kind, mb, taken,
                scrolled, same ? "intact" : "CHANGED");
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        QApplication app(argc, argv);
        return runOne(argv[1], std::strtoul(argv[2], nullptr, 10));
    }
    for (const char* kind : {"lines", "hexline", "oneword"})
        for (const char* mb : {"1", "4"}) {
            std::fflush(stdout);
            pid_t pid = fork();
            if (pid == 0) {
                alarm(60);
                execl("/proc/self/exe", argv[0], kind, mb, static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            if (WIFSIGNALED(status)) std::printf("%-8s %2s MB  stopped after 60 s\n", kind, mb);
        }
    return 0;
}
