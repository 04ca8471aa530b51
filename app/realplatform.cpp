#include "app/realplatform.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTime>
#include <time.h>

#include "app/language.h"

uint32_t RealClock::tickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

LocalTime RealClock::localTime() {
    QTime t = QTime::currentTime();
    return {t.hour(), t.minute(), t.second(), t.msec()};
}

std::string RealSystemInfo::exeFolder() { return QCoreApplication::applicationDirPath().toStdString(); }

int RealSystemInfo::defaultLangId() { return LangIdFromLocaleName(QLocale::system().name().toStdString()); }
