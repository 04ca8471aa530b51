// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file and the language: "保存参数" writes every part's keys
// to velto51.ini, the start-up reads them back, "导入ini" imports a file,
// and "English" switches the captions. Every key but the language belongs
// to a room (StoredPart) given to the constructor.
#include <QObject>
#include <map>
#include <string>
#include <vector>

#include "settings/stored.h"

class QCheckBox;
class QObject;
class QPushButton;
class QString;
class QWidget;
class Dialogs;
class KeptTexts;
class Links;
class SystemInfo;

class SettingsRoom : public QObject, public StoredPart {
    Q_OBJECT
public:
    struct Controls {
        QPushButton* saveconfig;  // "保存参数"
        QPushButton* BitBtn3;     // "导入ini"
        QCheckBox* CheckBox18;    // "English"
    };
    // What the room asks of the window.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void setTitle(const QString& title) = 0;
    };
    struct Services {
        Dialogs& dialogs;
        SystemInfo& system;
    };
    // window: where the controls kept as they are and the captions are
    // found by name; parts: the other keepers of keys, asked in this order.
    SettingsRoom(const Controls& controls, QWidget& window, const StoredRows& rows, std::vector<StoredPart*> parts,
                 Host& host, const Links& links, KeptTexts& kept, const Services& services, QObject* parent = nullptr);

    void saveconfigClick();
    void BitBtn3Click();
    void languageChange();
    // The window speaks English (else Chinese) from now on; the captions
    // follow at the next languageChange. The one writer of IsEnglish.
    void setLanguage(bool english);
    // Reads the settings file into the window (FormCreate's settings step).
    void readSettings();
    // The settings file's full path (the program folder's config place).
    std::string settingsPath();
    // The settings file's bytes ("" when there is none to read).
    std::string readSettingsFile();
    // Replaces the settings file; false after showing the failure box.
    bool writeSettingsFile(const std::string& bytes);

    // StoredPart: the language.
    void store(StoredValues& values) override;
    bool restore(const IniRecord& record) override;

signals:
    // The settings are about to be saved; emitted before the file is written.
    void saveRequested();
    // A file was imported: the start-up steps run again as a reload.
    void imported();
    // The captions changed language.
    void languageChanged(bool english);

private:
    Controls c_;
    QWidget& window_;
    const StoredRows& rows_;
    std::vector<StoredPart*> parts_;
    Host& host_;
    const Links& links_;
    KeptTexts& kept_;
    Services s_;
    bool reading_ = false;  // a file is being read: its handlers' saves wait
};
