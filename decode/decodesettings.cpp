// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/decodesettings.h"

namespace {
// The order must match DecodeSettings::Mode, because a matching index is cast to Mode and
// DecodeSettingsValues indexes this table by s.mode.
const char* const kModes[] = {"Off", "ModbusRTU", "ModbusASCII", "Frames"};
}  // namespace

DecodeSettings ReadDecodeSettings(const std::function<std::string(const std::string&)>& value,
                                  std::vector<std::string>& problems) {
    DecodeSettings s;
    bool bad = false;
    const std::string mode = value("Decode");
    // An empty or missing value keeps the default Off; the match is exact and case-sensitive, so
    // "modbusrtu" is a problem.
    if (!mode.empty()) {
        bool known = false;
        for (int i = 0; i < 4; ++i)
            if (mode == kModes[i]) s.mode = static_cast<DecodeSettings::Mode>(i), known = true;
        if (!known) {
            problems.push_back("Decode=" + mode + ": Off, ModbusRTU, ModbusASCII or Frames");
            bad = true;
        }
    }
    // One why serves both parsers; each is read only right after its own parse fails.
    std::string why;
    const std::string framing = value("Framing");
    if (!framing.empty() && !ParseFraming(framing, s.framing, why)) {
        problems.push_back("Framing=" + framing + ": " + why);
        bad = true;
    }
    const std::string check = value("FrameCheck");
    if (!check.empty() && !ParseFrameCheck(check, s.check, why)) {
        problems.push_back("FrameCheck=" + check + ": " + why);
        bad = true;
    }
    const std::string on = value("DecodeOn");
    if (on == "Y") s.on = true;
    else if (!on.empty() && on != "N") {
        problems.push_back("DecodeOn=" + on + ": Y or N");
        bad = true;
    }
    // Any bad value turns decoding off and hides it, while the framing and check that did parse
    // are kept; "DecodeOn=yes" alone gives Off.
    if (bad) {
        s.mode = DecodeSettings::Off;
        s.on = false;
    }
    return s;
}

std::vector<std::pair<std::string, std::string>> DecodeSettingsValues(const DecodeSettings& s) {
    return {{"Decode", kModes[s.mode]},
            {"Framing", FramingText(s.framing)},
            {"FrameCheck", FrameCheckText(s.check)},
            {"DecodeOn", s.on ? "Y" : "N"}};
}
