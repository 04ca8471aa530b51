// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text read from the settings file into a control is shown as GBK decodes
// it, and saved back as the very bytes read while nobody changed it (bytes
// that are no GBK would otherwise change at the next save).
#include <QString>
#include <map>
#include <string>

class QObject;

class KeptTexts {
public:
    // Keeps bytes for control, shown as `shown` (decoded from bytes when
    // null); returns what to show.
    QString keep(const QObject* control, const std::string& bytes, QString shown = QString());
    // The bytes to save for control showing `now`: the kept ones while it
    // still shows them, else now encoded.
    std::string bytes(const QObject* control, const QString& now) const;
    // The kept bytes while control still shows them, else null.
    const std::string* find(const QObject* control, const QString& now) const;

private:
    struct Kept {
        QString shown;
        std::string bytes;
    };
    std::map<const QObject*, Kept> kept_;
};
