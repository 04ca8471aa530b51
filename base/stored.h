// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a room keeps in the settings file "velto51.ini": its keys by name,
// and the interface through which the settings room asks every room for its
// keys when it writes the file and hands each record read to the rooms
// until one takes it.
#include <map>
#include <string>

// The single settings, by their number in the file (the rows use 1 .. 99
// and 101 .. 199 in a layout of their own). The file's order and comments
// are in settings/inifile.cpp; the owner of each is named here.
enum class SettingKey : int {
    FilePause = 1051,         // FileSender: the pause between blocks ("0" .. "100", "" none)
    FileName = 1052,          // FileSender: Edit2
    SendBoxText = 1053,       // SendPanel: the send box's text in text mode
    SendBoxHex = 1054,        // SendPanel: the send box's text in HEX mode
    SendMode = 1055,          // SendPanel: "A" text or "H" HEX (CheckBox4)
    SendPeriod = 1056,        // SendPanel: Edit1
    SendNewLine = 1057,       // SendPanel: NewLine_CB
    LoopPause = 1058,         // MultiStrings: Edit35
    HexDisplay = 1059,        // Receiver: CheckBox5
    CheckCode = 1060,         // SendPanel: verifyBox's index
    Dtr = 1061,               // SerialPanel: CheckBox1
    Rts = 1062,               // SerialPanel: CheckBox2
    OpenAtStart = 1063,       // SerialPanel: Open_immediately
    TimeStamps = 1064,        // Receiver: timeoutCRLF
    PacketTimeout = 1065,     // Receiver: timeoutText
    Background = 1066,        // Receiver: the window's background colour
    DisplayLimit = 1067,      // Receiver: the display limit
    RemoteAddress = 1068,     // NetworkPanel: remoteIP
    RemotePort = 1069,        // NetworkPanel: remotePort
    LocalPort = 1070,         // NetworkPanel: localPort
    TermEnterSend = 1071,     // Terminal: term_enter_send
    TermKeySend = 1072,       // Terminal: term_key_send
    TermShowType = 1073,      // Terminal: term_showtype
    CheckStart = 1074,        // SendPanel: verify_Num_edit
    Link = 1080,              // SerialPanel: the port's name or a network link's number
    BitRate = 1081,           // SerialPanel: the bit rate
    WindowWidth = 1082,       // the shell: the window's width
    WindowHeight = 1083,      // the shell: its height
    WindowLeft = 1084,        // the shell: its left edge
    WindowTop = 1085,         // the shell: its top edge
    SidePanelWidth = 1086,    // the shell: the side panel's width
    RowSendWidth = 1087,      // MultiStrings: the rows' send buttons' width
    FontName = 1088,          // Receiver: the window's font
    FontSize = 1089,          // Receiver: its size
    TextColour = 1090,        // Receiver: its text colour
    Language = 1100,          // SettingsRoom: "English" or "汉语"
};

// A record of the file: "N" key "=" field1 "," field2 "," field3.
struct IniRecord {
    int key = 0;
    std::string f1, f2, f3;
    bool is(SettingKey k) const { return key == static_cast<int>(k); }
    SettingKey setting() const { return static_cast<SettingKey>(key); }
};

// The values of the single settings, as the file holds them.
using StoredValues = std::map<SettingKey, std::string>;

class StoredPart {
public:
    virtual ~StoredPart() = default;
    // Adds the values of the keys this part keeps.
    virtual void store(StoredValues& values) = 0;
    // A file is about to be read.
    virtual void beginRestore() {}
    // One record read; false when its key is not this part's.
    virtual bool restore(const IniRecord& record) = 0;
    // The whole file is read: what depends only on the final state.
    virtual void endRestore() {}
};
