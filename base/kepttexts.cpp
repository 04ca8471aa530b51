// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/kepttexts.h"

#include "base/gbk.h"

QString KeptTexts::keep(const QObject* control, const std::string& bytes, QString shown) {
    // Only a null text is decoded from bytes; an empty but non-null text is kept as given.
    if (shown.isNull()) shown = GbkToQ(bytes);
    kept_[control] = {shown, bytes};
    return shown;
}

const std::string* KeptTexts::find(const QObject* control, const QString& now) const {
    const auto kept = kept_.find(control);
    // The bytes count only while the control shows exactly the text kept with them; any edit makes
    // find return null and bytes re-encode.
    return kept != kept_.end() && kept->second.shown == now ? &kept->second.bytes : nullptr;
}

std::string KeptTexts::bytes(const QObject* control, const QString& now) const {
    const std::string* kept = find(control, now);
    return kept ? *kept : QToGbk(now);
}
