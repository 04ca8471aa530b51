// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Port numbering on Linux: which device node each "COM<n>" name opens.
// Pure functions; the sysfs scan and file reading live in ttydevices.cpp.
#include <map>
#include <string>
#include <vector>

// One serial tty the system has, as the kernel names it ("ttyUSB0").
struct TtyDevice {
    std::string name;
    // For ttyS<k>: the UART type is known (a real port, not a placeholder).
    bool realUart = true;
};

using PortMap = std::map<int, std::string>;  // COM number -> device path

// Automatic numbering: ttyS<k> -> COM<k+1> (real UARTs, k < 32),
// ttyUSB<k> -> COM<k+33>, ttyACM<k> -> COM<k+65>, ttyAMA<k> -> COM<k+97>
// (k < 32 each); every other serial tty takes the free numbers from
// COM129 up in name order. Paths are "/dev/" + name.
PortMap AutoPortMap(const std::vector<TtyDevice>& devices);

// Parses the port map file: lines "COM7=/dev/pts/4", ';' starts a comment,
// blanks around names are ignored, malformed lines are skipped.
PortMap ParsePortMapFile(const std::string& text);

// The file's entries override and extend the automatic ones; a device the
// file names is listed only under the file's number. `sameDevice` decides
// whether two paths are one device (links such as /dev/serial/by-id/...).
PortMap MergePortMaps(const PortMap& automatic, const PortMap& file,
                      bool (*sameDevice)(const std::string&, const std::string&) = nullptr);

// "COM<n>" names of a map, sorted as text ("COM10" before "COM2").
std::vector<std::string> RegisteredPortNames(const PortMap& map);

// The COM number of a name produced by ExtractComName, or -1.
int ComNumber(const std::string& comName);

// The number the map gives a device node (-1: none), and the first number
// from `from` up that the map leaves free.
int ComForDevice(const PortMap& map, const std::string& path,
                 bool (*sameDevice)(const std::string&, const std::string&) = nullptr);
int FirstFreeCom(const PortMap& map, int from = 129);
