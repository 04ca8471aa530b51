// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settingsroom.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "base/gbk.h"
#include "base/handlers.h"
#include "base/kepttexts.h"
#include "base/language.h"
#include "base/programfolder.h"
#include "base/safefile.h"
#include "base/services.h"
#include "base/version.h"
#include "link/links.h"
#include "settings/captions.h"
#include "settings/inifile.h"

namespace {

// A settings file is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxSettingsFile = 16 << 20;

const char kCannotWriteEn[] = "The directory is not to be written.The ini can not be saved!";
const char kCannotWriteCn[] = "无法保存ini文件!请拷贝exe文件到且它目录试试.";
const char kWriteFailedEn[] = "The ini file can't be created.please Check the folder is read-only?";
const char kWriteFailedCn[] = "配置文件无法建立.请检查velto.ini文件或者所在文件夹是否只读!";

// The widget of that name in the window itself (the waveform window, its
// child, has controls of the same names).
QWidget* OwnWidget(QWidget& window, const QString& name) {
    for (QWidget* w : window.findChildren<QWidget*>(name))
        if (w->window() == &window) return w;
    return nullptr;
}

// The tab widget whose page w is, if any.
QTabWidget* TabsOf(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) return tabs->indexOf(w) >= 0 ? tabs : nullptr;
    return nullptr;
}
}  // namespace

SettingsRoom::SettingsRoom(const Controls& controls, QWidget& window, const StoredRows& rows,
                           std::vector<StoredPart*> parts, Host& host, const Links& links, KeptTexts& kept,
                           const Services& services, QObject* parent)
    : QObject(parent),
      c_(controls),
      window_(window),
      rows_(rows),
      parts_(std::move(parts)),
      host_(host),
      links_(links),
      kept_(kept),
      s_(services) {
    parts_.push_back(this);
    connect(c_.saveconfig, &QPushButton::clicked, this, Guarded([this] { saveconfigClick(); }));
    connect(c_.BitBtn3, &QPushButton::clicked, this, Guarded([this] { BitBtn3Click(); }));
    connect(c_.CheckBox18, &QCheckBox::toggled, this, Guarded([this] { languageChange(); }));
}

std::string SettingsRoom::settingsPath() {
    return ProgramFolderFor(s_.system, FileKind::Config) + "/" + kSettingsFileName;
}

void SettingsRoom::saveconfigClick() {
    emit saveRequested();
    // Reading the file clicks boxes whose handlers save: the file being
    // read is not rewritten half-applied.
    if (reading_) return;
    StoredValues values;
    for (StoredPart* part : parts_) part->store(values);
    std::vector<std::string> ordered;
    for (const IniKey& k : IniKeys()) ordered.push_back(values.at(k.key));
    writeSettingsFile(ComposeIni(rows_.storedRows(), ordered));
}

void SettingsRoom::store(StoredValues& values) {
    values[SettingKey::Language] = c_.CheckBox18->isChecked() ? "English" : G("汉语");
}

bool SettingsRoom::restore(const IniRecord& r) {
    if (!r.is(SettingKey::Language)) return false;
    c_.CheckBox18->setChecked(r.f2 == "English");
    return true;
}

bool SettingsRoom::writeSettingsFile(const std::string& bytes) {
    // Written beside and renamed over the old file: a crash or a full disk
    // never leaves a cut-off settings file, and a link is never written
    // through unless it is the user's own to a file of their own.
    try {
        ReplaceFile(settingsPath(), bytes);
        return true;
    } catch (const FileError& e) {
        std::fprintf(stderr, "velto: the settings were not saved: %s\n", e.what());
        const bool noFolder = e.kind() == FileError::NoFolder;
        s_.dialogs.message(noFolder ? (IsEnglish ? kCannotWriteEn : G(kCannotWriteCn))
                                            : (IsEnglish ? kWriteFailedEn : G(kWriteFailedCn)));
        return false;
    }
}

std::string SettingsRoom::readSettingsFile() {
    try {
        return ReadRegularFile(settingsPath(), kMaxSettingsFile);
    } catch (const FileError& e) {
        if (e.kind() != FileError::Missing) {
            std::fprintf(stderr, "velto: ignoring the settings file %s\n", e.what());
            return std::string();
        }
    }
    // None of the user's own yet: a copy shipped beside a program that may
    // not keep its files there is the starting point.
    SystemInfo& sys = s_.system;
    const std::string exe = sys.exeFolder();
    if (exe.empty() || sys.folderWritable(exe)) return std::string();
    try {
        return ReadRegularFile(exe + "/" + kSettingsFileName, kMaxSettingsFile);
    } catch (const FileError& e) {
        if (e.kind() != FileError::Missing) std::fprintf(stderr, "velto: ignoring the settings file %s\n", e.what());
        return std::string();
    }
}

void SettingsRoom::readSettings() {
    const std::vector<IniRecord> records = ParseIni(readSettingsFile());
    if (records.empty()) return;

    // Handlers whose result depends only on the final state run once, at
    // the end: a file that repeats a key thousands of times stays quick.
    reading_ = true;
    const bool english = c_.CheckBox18->isChecked();
    const QSignalBlocker block18(c_.CheckBox18);
    for (StoredPart* part : parts_) part->beginRestore();
    for (const IniRecord& r : records)
        for (StoredPart* part : parts_)
            if (part->restore(r)) break;
    for (StoredPart* part : parts_) part->endRestore();
    reading_ = false;
    if (c_.CheckBox18->isChecked() != english) languageChange();
}

void SettingsRoom::BitBtn3Click() {
    QString name;
    if (!s_.dialogs.openFile(name)) name.clear();
    std::string bytes;
    try {
        bytes = ReadRegularFile(name.toLocal8Bit().toStdString(), kMaxSettingsFile);
    } catch (const FileError&) {
        s_.dialogs.message(IsEnglish ? "File read error!" : G("文件读取失败!"));
        return;
    }
    if (!writeSettingsFile(bytes)) return;
    emit imported();
}

void SettingsRoom::languageChange() {
    setLanguage(c_.CheckBox18->isChecked());
    const bool open = links_.serialOpen();
    std::vector<Caption> captions = CaptionTable();
    const std::vector<Caption>& added = AddedCaptionTable();
    captions.insert(captions.end(), added.begin(), added.end());
    for (const Caption& c : captions) {
        const bool applies = c.when == Caption::Always || (c.when == Caption::PortClosed && !open) ||
                             (c.when == Caption::PortOpen && open) ||
                             (c.when == Caption::ClientOrUdp && (links_.mode() == Links::TcpClient || links_.mode() == Links::Udp)) ||
                             (c.when == Caption::Server && links_.mode() == Links::TcpServer);
        if (!applies) continue;
        const QString text = IsEnglish ? QString::fromLatin1(c.english) : QString::fromUtf8(c.chinese);
        const QString name = QString::fromLatin1(c.control);
        if (QAction* a = window_.findChild<QAction*>(name)) {
            a->setText(text);
            continue;
        }
        // The waveform window has controls of the same names: only this
        // window's own are meant.
        for (QWidget* w : window_.findChildren<QWidget*>(name)) {
            if (w->window() != &window_) continue;
            if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
            else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
            else if (auto* tabs = TabsOf(w)) tabs->setTabText(tabs->indexOf(w), text);
        }
    }
    for (const KeyHint& h : KeyHintTable()) {
        QWidget* control = OwnWidget(window_, QLatin1String(h.control));
        const QAction* entry = window_.findChild<QAction*>(QLatin1String(h.entry));
        if (!control || !entry) continue;
        control->setToolTip(QString::fromUtf8(IsEnglish ? h.english : h.chinese) + QStringLiteral(" (") +
                            entry->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
    host_.setTitle(GbkToQ("VELTO V" + VersionText +
                          (IsEnglish ? std::string(" Serial data debugger  -- by the VELTO team")
                                     : G(" 串口/网络数据调试器  —— VELTO开发组出品"))));
    emit languageChanged(IsEnglish);
}

void SettingsRoom::setLanguage(bool english) { IsEnglish = english; }
