// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Linux side of port numbering: which serial ttys exist, and the map
// that gives every "COM<n>" its device node.
#include <set>
#include <string>
#include <vector>

#include "link/portmap.h"

// Serial ttys under sysClassTty (those backed by a device); for ttyS<k> it
// reads the UART type so that placeholders can be left out.
std::vector<TtyDevice> ScanTtyDevices(const std::string& sysClassTty = "/sys/class/tty");

// The port map file is read only when it is a regular file of at most this
// size; anything else is ignored, with a line on standard error.
constexpr long kMaxPortMapFileBytes = 1 << 20;

// Automatic numbering merged with the port map file (missing file: none)
// and the ports added for this run.
PortMap CurrentPortMap(const std::string& portMapFile);

// A port for this run only (a device named on the command line that the
// map does not number, such as a pseudo-terminal): merged like an entry of
// the port map file, never written anywhere.
void AddSessionPort(int com, const std::string& path);

// The COM name for a port named on the command line (a COM name or a device
// path), given the map of `portMapFile`; a device the map has no number
// for becomes a session port. False with a reason in `error` otherwise.
// Why path cannot be a serial port given on the command line ("cannot use
// ...", "... is not a serial device": a FIFO, a folder, a regular file,
// /dev/null, /dev/tty, /dev/ptmx); "" when it can.
std::string SerialDeviceProblem(const std::string& path);

bool ResolveCommandLinePort(const std::string& port, const std::string& portMapFile, std::string& com,
                            std::string& error);

// Two paths name the same device node (following links such as by-id).
bool SameDeviceNode(const std::string& a, const std::string& b);

// Another process has the device node open (found through /proc/<pid>/fd),
// whether or not it locked it: the kernel's TIOCEXCL does not stop root.
// A pseudo-terminal's slave held by the process that holds its master
// (socat's port pairs, simulators) does not count: that is the far end.
bool DeviceHeldByOtherProcess(const std::string& path);
// The real paths of every device node that other processes hold open.
std::set<std::string> HeldDeviceNodes();

// The port map file beside the settings file in `folder`.
std::string PortMapFilePath(const std::string& folder);
