// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/extrasettings.h"

#include <cstdio>

#include "base/gbk.h"
#include "base/language.h"
#include "base/safefile.h"
#include "base/services.h"

ExtraSettings::ExtraSettings(std::function<std::string()> folder, Dialogs& dialogs)
    : folder_(std::move(folder)), dialogs_(dialogs) {}

// folder_ is asked on every call, so a changed settings folder takes effect at the next read or
// write.
std::string ExtraSettings::path() const { return folder_() + "/velto-extra.ini"; }

void ExtraSettings::load() {
    unreadable_.clear();
    try {
        // A missing file starts empty and still counts as readable. Any other read failure sets
        // unreadable_, which refuses every later write for the rest of the run.
        file_ = ExtraFile(ReadRegularFile(path(), ExtraFile::kMaxBytes));
    } catch (const FileError& e) {
        file_ = ExtraFile();
        if (e.kind() != FileError::Missing) {
            std::fprintf(stderr, "velto: ignoring %s\n", e.what());
            // What could not be read is not replaced by what little we know.
            unreadable_ = e.what();
        }
    }
}

bool ExtraSettings::flag(const std::string& key, bool def) const {
    // Only exactly "Y" is on; stored texts such as "y" or "1" read as off. A missing key yields
    // def.
    const std::string v = file_.value(key, def ? "Y" : "N");
    return v == "Y";
}

void ExtraSettings::setFlag(const std::string& key, bool on) { set(key, on ? "Y" : "N"); }

void ExtraSettings::set(const std::string& key, const std::string& value) {
    // has() is needed because value() gives "" for a missing key. Without it, setting "" on a
    // missing key would be skipped and never written.
    if (file_.has(key) && file_.value(key) == value) return;
    file_.set(key, value);
    write();
}

void ExtraSettings::setNumbered(const std::string& prefix, const std::vector<std::string>& values) {
    // The old numbered lines are removed and the new ones appended at the end, e.g. {"a","b"}
    // becomes prefix1=a, prefix2=b. Comparing the whole text before and after means the same
    // values in the same place cause no write.
    const std::string before = file_.bytes();
    file_.removeNumbered(prefix);
    for (size_t i = 0; i < values.size(); ++i) file_.set(prefix + std::to_string(i + 1), values[i]);
    if (file_.bytes() != before) write();
}

void ExtraSettings::write() {
    const auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "velto: %s was not saved: %s\n", path().c_str(), why.c_str());
        dialogs_.message((IsEnglish ? std::string("The extra settings were not saved: ") : G("附加设置未能保存: ")) +
                         QToGbk(QString::fromLocal8Bit(why.c_str())));
    };
    // The change stays in memory while the unreadable file on disk is left as it was.
    if (!unreadable_.empty()) {
        refuse(IsEnglish ? unreadable_ + " (it could not be read at start and is left as it is)"
                         : unreadable_ + QString::fromUtf8(" (启动时无法读取, 保持原样)").toLocal8Bit().toStdString());
        return;
    }
    // Never a file that the next start would not read back.
    if (file_.bytes().size() > ExtraFile::kMaxBytes) {
        refuse(path() + ": larger than " + std::to_string(ExtraFile::kMaxBytes) + " bytes");
        return;
    }
    try {
        // ReplaceFile gets the same bytes whose size was just checked against kMaxBytes.
        ReplaceFile(path(), file_.bytes());
    } catch (const FileError& e) {
        std::fprintf(stderr, "velto: %s was not saved: %s\n", path().c_str(), e.what());
        dialogs_.message((IsEnglish ? std::string("The extra settings were not saved: ") : G("附加设置未能保存: ")) +
                         QToGbk(QString::fromLocal8Bit(e.what())));
    }
}
