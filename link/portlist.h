// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Building the port list: probing, friendly names, registered ports, order.
// Pure functions of their inputs.
#include <functional>
#include <string>

#include "link/linkmode.h"
#include <vector>

enum class ProbeResult { Opened, InUse, Absent };

// Steps of the list: COM1..COM256 that probe opened or in use, in order;
// friendly names "<description> (COM<m>)" give an entry its description
// (the first device naming a port wins); registered names missing from the
// list are appended; the whole is sorted by the number after the first "COM"
// (entries without "COM" go last), a stable selection sort.
std::vector<std::string> BuildPortList(const std::function<ProbeResult(const std::string&)>& probe,
                                       const std::vector<std::string>& friendlyNames,
                                       const std::vector<std::string>& registered);

// The number after the first "COM" of an entry, or -1 without "COM".
long long PortNumberOf(const std::string& entry);

// Width of the opened list: trunc(6.5 x the longest entry's byte length).
int DropDownWidth(const std::vector<std::string>& entries);

// The entry to select after a refresh while the serial link is chosen: the
// first whose port name equals that of `portName`, else the first; -1 for
// an empty list.
int EntryForPort(const std::vector<std::string>& entries, const std::string& portName);

// The link an entry of the list stands for: 1 "TCPClient", 2 "TCPServer",
// 3 "UDP", else 0 (a serial port).
LinkType LinkModeOfEntry(const std::string& text);
