// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial port as the other rooms may touch it: as the user would.
#include <string>

class Console;

class PortControl {
public:
    virtual ~PortControl() = default;
    // Opens the port as a click on "打开串口" would: nothing when it is
    // open or the button is disabled (a run holds the port); a failure is
    // reported there.
    virtual void openAsUser() = 0;
    // The port failed: automatic sending ends, the port closes and the
    // user is told (message).
    virtual void failed(const std::string& message) = 0;
    // A write failed: the port is closed and opened again with its lines,
    // each step said in console; false when it will not open again.
    virtual bool repair(Console& console) = 0;
};
