// The settings file (write, read, import) and the language switch.
#include <QAbstractButton>
#include <QLineEdit>
#include <map>
#include <stdexcept>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>

#include "app/commainform.h"
#include "link/serialpanel.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "rx/receiver.h"
#include "isp/programmer.h"
#include "tx/filesender.h"
#include "base/gbk.h"
#include "app/globals.h"
#include "base/handlers.h"
#include "base/numtext.h"
#include "base/safefile.h"
#include "isp/bootproto.h"
#include "link/comname.h"
#include "link/serialsettings.h"
#include "settings/captions.h"
#include "settings/inifile.h"
#include "ui/receiveview.h"

namespace {

// A settings file is a few kilobytes; anything far larger is not one.
constexpr size_t kMaxSettingsFile = 16 << 20;

const char kCannotWriteEn[] = "The directory is not to be written.The ini can not be saved!";
const char kCannotWriteCn[] = "无法保存ini文件!请拷贝exe文件到且它目录试试.";
const char kWriteFailedEn[] = "The ini file can't be created.please Check the folder is read-only?";
const char kWriteFailedCn[] = "配置文件无法建立.请检查velto.ini文件或者所在文件夹是否只读!";

// 0x00BBGGRR, as the file stores colours.
int32_t ColourValue(const QColor& c) { return c.red() | c.green() << 8 | c.blue() << 16; }
// The inverse of ColourValue: red comes from the low byte, then green, then blue, and bits above
// 24 are dropped. For example, 0x00FF8000 gives red 0, green 0x80 and blue 0xFF.
QColor ColourOf(int32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

}  // namespace

// Settings a control stores as it is: the text of an edit, or "Y"/"N" for
// a check box or checkable menu entry. The writer and the reader both go by
// this table; the other keys are made and read one by one.
struct StoredControl {
    // The number after "N" in the settings file; it must also appear in IniKeys() to be written.
    int key;
    const char* control;  // objectName
    enum Kind { Text, Flag } kind;
};
namespace {
// A key in this table is written and read only through it. Every IniKeys() key not listed here
// must be in the map built in saveconfigClick, because made.at throws for an unknown key.
const StoredControl kStoredControls[] = {
    {1052, "Edit2", StoredControl::Text},          {1056, "Edit1", StoredControl::Text},
    {1057, "NewLine_CB", StoredControl::Flag},     {1058, "Edit35", StoredControl::Text},
    {1059, "CheckBox5", StoredControl::Flag},      {1061, "CheckBox1", StoredControl::Flag},
    {1062, "CheckBox2", StoredControl::Flag},      {1063, "Open_immediately", StoredControl::Flag},
    {1064, "timeoutCRLF", StoredControl::Flag},    {1065, "timeoutText", StoredControl::Text},
    {1068, "remoteIP", StoredControl::Text},       {1069, "remotePort", StoredControl::Text},
    {1070, "localPort", StoredControl::Text},      {1071, "term_enter_send", StoredControl::Flag},
    {1072, "term_key_send", StoredControl::Flag},  {1073, "term_showtype", StoredControl::Flag},
    {1074, "verify_Num_edit", StoredControl::Text},
};

// A linear search. nullptr sends both the writer and the reader to their own handling of that key.
const StoredControl* StoredControlOf(int key) {
    for (const StoredControl& c : kStoredControls)
        if (c.key == key) return &c;
    return nullptr;
}
}  // namespace

void TForm1::wireSettings() {
    connect(saveconfig, &QPushButton::clicked, this, Guarded([this] { saveconfigClick(); }));
    connect(BitBtn3, &QPushButton::clicked, this, Guarded([this] { BitBtn3Click(); }));
    // Toggling CheckBox18 rewrites captions at once. readSettings blocks this signal while reading
    // and calls languageChange itself only when the final state differs.
    connect(CheckBox18, &QCheckBox::toggled, this, Guarded([this] { languageChange(); }));
}

std::string TForm1::settingsPath() { return ProgramFolderFor(*platform_.system, FileKind::Config) + "/" + kSettingsFileName; }

void TForm1::saveconfigClick() {
    emit saveRequested();
    // Reading the file clicks boxes whose handlers save: the file being
    // read is not rewritten half-applied.
    if (readingSettings_) return;
    // The rows are gathered in index order, and row r is written under keys N<r+1> and N<r+101>.
    std::array<IniRow, kIniRows> rows;
    for (int r = 0; r < kIniRows; ++r) {
        IniRow& row = rows[static_cast<size_t>(r)];
        row.hex = multiStrings_->rowHex(r)->isChecked();
        row.data = keptTexts_.bytes(multiStrings_->rowData(r), multiStrings_->rowData(r)->text());
        // A row's comment is taken from the data edit's tooltip, which readSettings sets to the
        // same text as the row's send button.
        row.comment = keptTexts_.bytes(multiStrings_->rowSend(r), multiStrings_->rowData(r)->toolTip());
        row.order = QToGbk(multiStrings_->rowOrder(r)->text());
        row.delay = QToGbk(multiStrings_->rowTime(r)->text());
    }
    (CheckBox4->isChecked() ? sender_->HexModeText : sender_->TextModeText) = sendPanel_->sendBoxText();

    // Values that are not table controls: the two send-box texts are escaped because they are free
    // text, colours use 0x00BBGGRR, and the point size is rounded, so 9.5 is written as 10.
    const std::string sendFile = fileSender_->pauseSetting();
    const std::string link = serialPanel_->linkSetting(), baud = serialPanel_->baudSetting();
    const QFont font = receiver_->textFont();
    // The keys a control stores as it is come from the table; the others
    // are made here.
    const std::map<int, std::string> made = {
        {1051, sendFile},
        {1053, EscapeIniText(sender_->TextModeText)},
        {1054, EscapeIniText(sender_->HexModeText)},
        {1055, CheckBox4->isChecked() ? "H" : "A"},
        {1060, std::to_string(verifyBox->currentIndex())},
        {1066, std::to_string(ColourValue(receiver_->backgroundColour()))},
        {1067, std::to_string(rxLog_.DisplayLimit)},
        {1080, link},
        {1081, baud},
        {1082, std::to_string(width())},
        {1083, std::to_string(height())},
        {1084, std::to_string(x())},
        {1085, std::to_string(y())},
        {1086, std::to_string(Panel2->width())},
        {1087, std::to_string(multiStrings_->rowSend(0)->width())},
        {1088, keptTexts_.bytes(Memo, font.family())},
        {1089, std::to_string(static_cast<int>(font.pointSizeF() + 0.5))},
        {1090, std::to_string(ColourValue(receiver_->textColour()))},
        {1100, CheckBox18->isChecked() ? "English" : G("汉语")},
    };
    std::vector<std::string> values;
    // The values must follow IniKeys() order, because ComposeIni pairs them with the keys by
    // position.
    for (const IniKey& k : IniKeys()) {
        if (const StoredControl* c = StoredControlOf(k.key)) values.push_back(storedValue(*c));
        else values.push_back(made.at(k.key));
    }
    const std::string text = ComposeIni(rows, values);

    // The result is not needed here, since writeSettingsFile has already shown its own message on
    // failure.
    writeSettingsFile(text);
}

// findChildren searches the whole tree of children. The first match that is not a widget, or that
// sits in this window, is taken. No match throws, which points at a table naming a control that
// does not exist.
QObject* TForm1::storedControl(const StoredControl& c) const {
    // The waveform window has controls of the same names: only this
    // window's own are meant.
    for (QObject* o : findChildren<QObject*>(QLatin1String(c.control))) {
        const auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->window() == this) return o;
    }
    throw std::logic_error(std::string("no control ") + c.control);
}

std::string TForm1::storedValue(const StoredControl& c) const {
    QObject* o = storedControl(c);
    if (c.kind == StoredControl::Flag) {
        // A Flag control is a button or else is taken to be a QAction; a Text control is taken to
        // be a QLineEdit.
        if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->isChecked() ? "Y" : "N";
        return qobject_cast<QAction*>(o)->isChecked() ? "Y" : "N";
    }
    auto* edit = qobject_cast<QLineEdit*>(o);
    return keptTexts_.bytes(edit, edit->text());
}

// Only exactly "Y" checks the control. setChecked can fire handlers that save, which
// saveconfigClick skips while readingSettings_ is set.
void TForm1::applyStored(const StoredControl& c, const std::string& value) {
    QObject* o = storedControl(c);
    if (c.kind == StoredControl::Flag) {
        if (auto* b = qobject_cast<QAbstractButton*>(o)) b->setChecked(value == "Y");
        else qobject_cast<QAction*>(o)->setChecked(value == "Y");
        return;
    }
    auto* edit = qobject_cast<QLineEdit*>(o);
    edit->setText(keptTexts_.keep(edit, value));
}

bool TForm1::writeSettingsFile(const std::string& bytes) {
    // Written beside and renamed over the old file: a crash or a full disk
    // never leaves a cut-off settings file, and a link is never written
    // through unless it is the user's own to a file of their own.
    try {
        ReplaceFile(settingsPath(), bytes);
        return true;
    } catch (const FileError& e) {
        std::fprintf(stderr, "velto: the settings were not saved: %s\n", e.what());
        // A missing folder gets the message about the directory; every other failure gets the one
        // about creating the file.
        const bool noFolder = e.kind() == FileError::NoFolder;
        platform_.dialogs->message(noFolder ? (IsEnglish ? kCannotWriteEn : G(kCannotWriteCn))
                                            : (IsEnglish ? kWriteFailedEn : G(kWriteFailedCn)));
        return false;
    }
}

// First the user's own file is tried. If it is missing, a copy beside the program is read, but
// only when the program's folder is not writable. Otherwise "" is returned, and an unreadable own
// file also gives "" without trying the copy.
std::string TForm1::readSettingsFile() {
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
    SystemInfo& sys = *platform_.system;
    const std::string exe = sys.exeFolder();
    if (exe.empty() || sys.folderWritable(exe)) return std::string();
    try {
        return ReadRegularFile(exe + "/" + kSettingsFileName, kMaxSettingsFile);
    } catch (const FileError& e) {
        if (e.kind() != FileError::Missing) std::fprintf(stderr, "velto: ignoring the settings file %s\n", e.what());
        return std::string();
    }
}

void TForm1::readSettings() {
    // A missing or empty file, or one with no 'N' line ending in LF, gives no records. Every
    // control is then left as it is and readingSettings_ is never set.
    const std::vector<IniRecord> records = ParseIni(readSettingsFile());
    if (records.empty()) return;

    // Handlers whose result depends only on the final state run once, at
    // the end: a file that repeats a key thousands of times stays quick.
    readingSettings_ = true;
    // The language and hex-display states are recorded before their signals are blocked, so their
    // effects run once at the end and only when the final state differs.
    const bool english = CheckBox18->isChecked(), hexShown = CheckBox5->isChecked();
    const QSignalBlocker block18(CheckBox18), block5(CheckBox5);
    bool relayout = false;
    // Without a primary screen, a 1920x1080 area is assumed for the position and size limits
    // below.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1920, 1080);
    // The font and both colours are collected here and applied once with setLook after the loop.
    QFont font = receiver_->textFont();
    QColor fontColour = receiver_->textColour();
    QColor background = receiver_->backgroundColour();
    bool fontChanged = false;
    for (const IniRecord& r : records) {
        const std::string& v = r.f2;
        // Keys 1 to 99 hold row data: "H" in f1 selects hex and anything else text, while f2 is
        // the escaped data. Key 5 fills row index 4.
        if (r.key >= 1 && r.key <= kIniRows) {
            const int row = r.key - 1;
            multiStrings_->rowHex(row)->setChecked(r.f1 == "H");
            multiStrings_->rowData(row)->setText(keptTexts_.keep(multiStrings_->rowData(row), UnescapeIniText(r.f2)));
            continue;
        }
        // Keys 101 to 199 hold a row's order, comment and delay. An empty field leaves its control
        // as it is, and a field that does not parse falls back to 0 for the order or 1000 for the
        // delay.
        if (r.key >= 101 && r.key <= 100 + kIniRows) {
            const int row = r.key - 101;
            if (!r.f2.empty()) {
                const QString comment = keptTexts_.keep(multiStrings_->rowSend(row), UnescapeIniText(r.f2));
                multiStrings_->rowData(row)->setToolTip(comment);
                multiStrings_->rowSend(row)->setText(comment);
            }
            if (!r.f1.empty()) multiStrings_->rowOrder(row)->setText(QString::number(ParseInt32Def(r.f1, 0)));
            if (!r.f3.empty()) multiStrings_->rowTime(row)->setText(QString::number(ParseInt32Def(r.f3, 1000)));
            continue;
        }
        // A later record for the same key overwrites an earlier one, so the last one in the file
        // decides.
        if (const StoredControl* c = StoredControlOf(r.key)) {
            applyStored(*c, v);
            continue;
        }
        switch (r.key) {
            case 1051:
                fileSender_->applyPauseSetting(v);
                break;
            case 1053:
                sender_->TextModeText = UnescapeIniText(v);
                if (!CheckBox4->isChecked()) sendPanel_->setSendBoxText(sender_->TextModeText);
                break;
            case 1054:
                sender_->HexModeText = UnescapeIniText(v);
                if (CheckBox4->isChecked()) sendPanel_->setSendBoxText(sender_->HexModeText);
                break;
            case 1055:
                // The mode letter is accepted in f2, as ComposeIni writes "N1055=,H", or in f1, as
                // in "N1055=H". "H" in either turns hex on and "A" turns it off; any other text
                // leaves the box as it is.
                if (v == "H" || r.f1 == "H") CheckBox4->setChecked(true);
                if (v == "A" || r.f1 == "A") CheckBox4->setChecked(false);
                break;
            // The index is clamped to the box's entries, so 7 in a box of four entries selects
            // index 3.
            case 1060: verifyBox->setCurrentIndex(std::clamp(ParseInt32Def(v, 0), 0, verifyBox->count() - 1)); break;
            case 1066:
                // The fallback 16777215 is 0xFFFFFF, which ColourOf turns into red, green and blue
                // of 255 each.
                background = ColourOf(ParseInt32Def(v, 16777215));
                fontChanged = true;
                break;
            case 1067: receiver_->applyDisplayLimit(ParseInt32Def(v, 0)); break;
            case 1080: serialPanel_->applyLinkSetting(v); break;
            case 1081: serialPanel_->applyBaudSetting(v); break;
            case 1082: {
                int w = ParseInt32Def(v, 700);
                // Widths below 400 become 400, and widths past the screen become 600; on a
                // 1920-wide screen, 3000 gives 600.
                if (w < 400) w = 400;
                if (w > screen.width()) w = 600;
                resize(w, height());
                break;
            }
            case 1083: {
                int h = ParseInt32Def(v, 600);
                // Heights below 300 become 300, and heights past the screen become 400.
                if (h < 300) h = 300;
                if (h > screen.height()) h = 400;
                resize(width(), h);
                break;
            }
            case 1084: {
                int left = ParseInt32Def(v, 250);
                // Only a left edge past the screen width is pulled back to 50; a negative value is
                // kept.
                if (left > screen.width()) left = 50;
                move(left, y());
                break;
            }
            case 1085: {
                int top = ParseInt32Def(v, 180);
                if (top > screen.height()) top = 50;
                move(x(), top);
                break;
            }
            case 1086:
                // The clamp turns a negative stored width into 0 and keeps a huge one within what
                // Qt accepts.
                Panel2->setFixedWidth(std::clamp(ParseInt32Def(v, 515), 0, QWIDGETSIZE_MAX));
                relayout = true;
                break;
            case 1087: {
                const int w = std::clamp(ParseInt32Def(v, 120), 0, QWIDGETSIZE_MAX);
                // Every one of the 99 send buttons gets the same width, and the splitter is laid
                // out once after the loop.
                for (int row = 0; row < kIniRows; ++row) multiStrings_->rowSend(row)->resize(w, multiStrings_->rowSend(row)->height());
                relayout = true;
                break;
            }
            case 1088:
                font.setFamily(keptTexts_.keep(Memo, v));
                fontChanged = true;
                break;
            case 1089:
                // setPointSize takes whole points, matching the rounded value saveconfigClick
                // writes; the clamp keeps it between 1 and 1000.
                font.setPointSize(std::clamp(ParseInt32Def(v, 9), 1, 1000));
                fontChanged = true;
                break;
            case 1090:
                fontColour = ColourOf(ParseInt32Def(v, 0));
                fontChanged = true;
                break;
            // Only exactly "English" selects English; any other value, such as the Chinese name
            // saveconfigClick writes, turns it off.
            case 1100: CheckBox18->setChecked(v == "English"); break;
            // Keys without a handler, including 0 from a key that is not a number, are ignored.
            default: break;
        }
    }
    if (fontChanged) receiver_->setLook(font, fontColour, background);
    if (relayout) multiStrings_->Splitter1Moved();
    // The flag is cleared before refill and languageChange, so any save they trigger writes the
    // file again.
    readingSettings_ = false;
    if (CheckBox5->isChecked() != hexShown) receiver_->refill();
    if (CheckBox18->isChecked() != english) languageChange();
}

// Importing reads the chosen file, writes it unparsed over the user's settings file, sets
// IniImported and runs FormCreate again. A cancelled dialog leaves the name empty.
void TForm1::BitBtn3Click() {
    QString name;
    if (!platform_.dialogs->openFile(name)) name.clear();
    std::string bytes;
    try {
        bytes = ReadRegularFile(name.toLocal8Bit().toStdString(), kMaxSettingsFile);
    } catch (const FileError&) {
        platform_.dialogs->message(IsEnglish ? "File read error!" : G("文件读取失败!"));
        return;
    }
    // When the copy cannot be written, the running settings stay as they were.
    if (!writeSettingsFile(bytes)) return;
    IniImported = true;
    FormCreate();
}

void TForm1::languageChange() {
    IsEnglish = CheckBox18->isChecked();
    const bool open = ComPort->connected();
    for (const Caption& c : CaptionTable()) {
        // Mode 1 and mode 3 are TCP client and UDP, and mode 2 is TCP server, matching the file's
        // Link comment. A caption whose condition fails keeps its current text.
        const bool applies = c.when == Caption::Always || (c.when == Caption::PortClosed && !open) ||
                             (c.when == Caption::PortOpen && open) ||
                             (c.when == Caption::ClientOrUdp && (links_->mode() == 1 || links_->mode() == 3)) ||
                             (c.when == Caption::Server && links_->mode() == 2);
        if (!applies) continue;
        const QString text = IsEnglish ? QString::fromLatin1(c.english) : QString::fromUtf8(c.chinese);
        const QString name = QString::fromLatin1(c.control);
        // A QAction found under the name takes the text, and the widget search for that caption is
        // skipped.
        if (QAction* a = findChild<QAction*>(name)) {
            a->setText(text);
            continue;
        }
        // The waveform window has controls of the same names: only this
        // window's own are meant.
        for (QWidget* w : findChildren<QWidget*>(name)) {
            if (w->window() != this) continue;
            if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
            else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
            else if (PageControl1->indexOf(w) >= 0) PageControl1->setTabText(PageControl1->indexOf(w), text);
        }
    }
    // The window title follows the language as well, with the version text in both forms.
    setWindowTitle(GbkToQ("VELTO V" + VersionText +
                          (IsEnglish ? std::string(" Serial data debugger  -- by the VELTO team")
                                     : G(" 串口/网络数据调试器  —— VELTO开发组出品"))));
    programmer_->showHelp(IsEnglish);
}
