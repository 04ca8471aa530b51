// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (standard dialogs, message-box buttons, the standard
// context menus) in the desktop's language, from the translations the
// system installed for Qt. The window's own captions follow the language
// switch instead.
#include <QLocale>
#include <memory>
#include <vector>

class QTranslator;

class QtTranslations {
public:
    // Installs Qt's translations for locale; none when there are none.
    explicit QtTranslations(const QLocale& locale = QLocale::system());
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;
    // A translation was found and installed.
    bool loaded() const { return !installed_.empty(); }

private:
    std::vector<std::unique_ptr<QTranslator>> installed_;
};
