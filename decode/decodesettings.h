// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frame decoding's settings as velto-extra.ini keeps them (Decode, Framing,
// FrameCheck, DecodeOn), read and written back. Pure.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "decode/framing.h"

struct DecodeSettings {
    enum Mode { Off, ModbusRtu, ModbusAscii, Frames };
    Mode mode = Off;
    FramingRule framing;
    FrameCheckRule check;
    bool on = false;  // DecodeOn: the lines are shown
};

// From the stored values (value(key): "" when the key is missing). A value
// that is no setting turns decoding off; each such value is named in
// problems ("Framing=Length,1: ...").
DecodeSettings ReadDecodeSettings(const std::function<std::string(const std::string&)>& value,
                                  std::vector<std::string>& problems);
// The keys and values to store, in the file's order.
std::vector<std::pair<std::string, std::string>> DecodeSettingsValues(const DecodeSettings& s);
