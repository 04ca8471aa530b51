// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QtTranslations::QtTranslations(const QLocale& locale) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase holds the texts of the widgets, the standard dialogs and menus.
    for (const char* catalogue : {"qtbase"}) {
        auto t = std::make_unique<QTranslator>();
        if (!t->load(locale, QLatin1String(catalogue), QStringLiteral("_"), folder)) continue;
        if (QCoreApplication::installTranslator(t.get())) installed_.push_back(std::move(t));
    }
}

QtTranslations::~QtTranslations() {
    for (auto& t : installed_) QCoreApplication::removeTranslator(t.get());
}
