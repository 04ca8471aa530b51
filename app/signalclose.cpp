// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/signalclose.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>

#include "base/handlers.h"

namespace {
int g_pipe[2] = {-1, -1};  // written by the signal handler only

extern "C" void OnSignal(int sig) {
    // The handler saves and restores errno because it may interrupt code between a failing call
    // and its errno check; write is async-signal-safe, so the byte reaches the pipe without
    // touching Qt.
    const int saved = errno;
    const char c = static_cast<char>(sig);
    (void)!::write(g_pipe[1], &c, 1);  // a full pipe already holds a close
    errno = saved;
}
}  // namespace

SignalClose::SignalClose(QWidget& window) : QObject(&window), window_(window) {
    // Without the pipe no notifier or handler is installed, so the three signals keep their
    // default action.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, Guarded([this] {
        char drained[64];
        // Reading until the non-blocking pipe is empty folds several signals into one close.
        while (::read(g_pipe[0], drained, sizeof drained) > 0) {
        }
        window_.close();
    }));
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
}

SignalClose::~SignalClose() {
    // Handlers go back to the default before the pipe is closed, so a late signal cannot write to
    // a closed descriptor.
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::signal(sig, SIG_DFL);
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}
