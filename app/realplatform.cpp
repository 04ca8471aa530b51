// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/realplatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QLocale>
#include <QDate>
#include <QTime>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include "base/clock.h"
#include "base/gbk.h"
#include "base/language.h"

void RealBrowser::openUrl(const std::string& address) {
    // The desktop's own way (xdg-open through Qt), never a shell command line.
    QDesktopServices::openUrl(QUrl(GbkToQ(address), QUrl::StrictMode));
}

uint32_t RealClock::tickCount() { return MonotonicTickMs(); }

LocalTime RealClock::localTime() {
    QTime t = QTime::currentTime();
    const QDate d = QDate::currentDate();
    return {t.hour(), t.minute(), t.second(), t.msec(), d.year(), d.month(), d.day()};
}

std::string RealSystemInfo::exeFolder() {
    // The kernel's own link: known before (and without) an application object.
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return QCoreApplication::applicationDirPath().toStdString();
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

int RealSystemInfo::defaultLangId() { return LangIdFromLocaleName(QLocale::system().name().toStdString()); }

bool RealSystemInfo::folderWritable(const std::string& folder) {
    // An installed copy (its menu entry under <prefix>/share beside <prefix>/bin)
    // keeps its files in the user's folders even when run by root, who may
    // write anywhere: settings must not land in /usr/bin.
    const std::string entry = folder + "/../share/applications/net.velto_tools.velto.desktop";
    if (::access(entry.c_str(), F_OK) == 0) return false;
    return ::access(folder.c_str(), W_OK) == 0;
}

std::string RealSystemInfo::environment(const char* name) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
    // An empty HOME (a service, a stripped environment): the account's own.
    if (std::strcmp(name, "HOME") == 0) {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
    }
    return "";
}
