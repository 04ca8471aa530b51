// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device nodes other processes hold open, as /proc shows them (only
// the processes this user may look at).
#include <functional>
#include <string>

// Calls visit(pid, node) for every "/dev/..." node another process holds
// open, until visit returns true. Unless withFarEnds, the slave of a
// pseudo-terminal whose master the same process holds is left out: that
// process is the line's far end (a virtual port pair, a device simulator),
// not a rival user of the port.
void ForEachHeldDevice(const std::function<bool(long pid, const std::string& node)>& visit, bool withFarEnds = false);
