// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls of every room, filled by the widget builder where each
// control is made and handed to its room, which owns them from then on.
#include "help/helproom.h"
#include "help/newsroom.h"
#include "isp/programmer.h"
#include "link/networkpanel.h"
#include "link/serialpanel.h"
#include "rx/capture.h"
#include "rx/receiver.h"
#include "rec/recorder.h"
#include "rec/replayer.h"
#include "decode/decoderoom.h"
#include "script/scriptsocket.h"
#include "settings/settingsroom.h"
#include "tx/answerroom.h"
#include "tx/filesender.h"
#include "tx/multistrings.h"
#include "tx/sendpanel.h"
#include "tx/terminal.h"

struct RoomControls {
    SerialPanel::Controls serial{};
    NetworkPanel::Controls network{};
    Receiver::Controls receiver{};
    Capture::Controls capture{};
    SendPanel::Controls send{};
    FileSender::Controls file{};
    Terminal::Controls terminal{};
    MultiStrings::Controls rows{};
    Programmer::Controls programmer{};
    HelpRoom::Controls help{};
    NewsRoom::Controls news{};
    SettingsRoom::Controls settings{};
    AnswerRoom::Controls answers{};
    ScriptSocket::Controls script{};
    Recorder::Controls record{};
    Replayer::Controls replay{};
    DecodeRoom::Controls decode{};
};
